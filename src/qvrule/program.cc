#include "qvrule/program.h"

#include "qvextrafunc/local_cache.h"

namespace qvrule {
namespace {

constexpr std::string_view kUserAgentRule = "MAX_checkClient_Useragent";

// Enough for every distinct limitation text of a large ad server; a text beyond it is compiled again later.
constexpr size_t kProgramCacheCapacity = 65536;

// Slots of the per-thread campaign table: a power of two, a few times the campaigns of one candidate list.
constexpr size_t kCampaignSlots = 1024;

struct CampaignSlot {
  int64_t campaign = 0;
  std::shared_ptr<const Program> program;  // empty until the slot is first used
};

}  // namespace

std::shared_ptr<const Program> CompileLimitation(std::string_view text) {
  auto program = std::make_shared<Program>();
  program->text.assign(text);
  LimitationSplit split = SplitLimitation(text);
  program->kind = split.kind;
  for (std::string_view call : split.calls) {
    const size_t open = call.find('(');
    if (open == std::string_view::npos) {
      Step& step = program->steps.emplace_back();
      step.malformed = true;
      step.call.assign(call);
      program->has_malformed = true;
      break;  // nothing after it can be reached
    }
    const std::optional<RuleRef> rule = FindRule(call.substr(0, open));
    if (!rule) continue;
    const bool user_agent_syntax =
        SyntaxOf(rule->family) == CallSyntax::kUserAgent && call.find(kUserAgentRule) != std::string_view::npos;
    std::optional<Command> command = user_agent_syntax ? StringCommandParserUA(call) : StringCommandParser(call);
    Step& step = program->steps.emplace_back();
    step.rule = *rule;
    step.command = std::move(*command);
    step.call.assign(call);
    program->family_mask |= 1u << static_cast<unsigned>(rule->family);
  }
  return program;
}

std::shared_ptr<const Program> CachedProgram(std::string_view text) {
  static qvextrafunc::LocalCache<std::shared_ptr<const Program>> programs({.capacity = kProgramCacheCapacity});
  if (auto found = programs.Find(text)) return std::move(*found);
  std::shared_ptr<const Program> program = CompileLimitation(text);
  programs.Put(text, program);
  return program;
}

std::shared_ptr<const Program> CampaignProgram(int64_t campaign, std::string_view text) {
  thread_local std::vector<CampaignSlot> slots(kCampaignSlots);
  const size_t at =
      static_cast<size_t>(static_cast<uint64_t>(campaign) * 0x9E3779B97F4A7C15ull >> 32) & (kCampaignSlots - 1);
  CampaignSlot& slot = slots[at];
  if (slot.program != nullptr && slot.campaign == campaign && slot.program->text == text) return slot.program;
  slot.program = CachedProgram(text);
  slot.campaign = campaign;
  return slot.program;
}

}  // namespace qvrule
