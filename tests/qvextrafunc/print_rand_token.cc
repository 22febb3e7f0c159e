// Prints the first token a fresh process draws; random_test starts it twice.
#include <cstdio>

#include "qvextrafunc/random.h"

int main() {
  std::printf("%s\n", qvextrafunc::RandToken(8).c_str());
  return 0;
}
