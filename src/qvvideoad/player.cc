/*
 * Copies the player values from whichever request version's object is given, the 3.0 one first, so
 * builders read one shape.
 */
#include "qvvideoad/player.h"

namespace qvvideoad {

Player PlayerOf(const openrtb3::Video* video, const openrtb25::Video* video25) {
  if (video) return Player{true, video->W, video->H, video->Skip, video->Skipmin, video->Skipafter, video->Api.items()};
  if (video25) {
    return Player{
        true, video25->W, video25->H, video25->Skip, video25->SkipMin, video25->SkipAfter, video25->Api.items()};
  }
  return Player{};
}

Player PlayerOf(const openrtb3::Audio* audio, const openrtb25::Audio* audio25) {
  if (audio) return Player{true, 0, 0, audio->Skip, audio->Skipmin, audio->Skipafter, audio->Api.items()};
  // The 2.5 audio object supplies only its API list; all skip values stay 0.
  if (audio25) return Player{true, 0, 0, 0, 0, 0, audio25->API.items()};
  return Player{};
}

}  // namespace qvvideoad
