// Per-keystroke latency of two Mandarin engines through their public C APIs, for the comparison run by
// bench/compare-peers.sh: for each buffer length N the program types N pinyin syllables from scratch, key by key,
// asks for the candidate context after every key, and times the keys of the last syllable.
//   peer_keystroke rime|chewing <user-data-dir> <repetitions>
// Output: one line per length, "N p50_us p99_us".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef PEER_RIME
#include <rime_api.h>
#endif
#ifdef PEER_CHEWING
#include <chewing.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Common syllables, typed with the tone digit (chewing's pinyin keyboard ends a syllable with it; rime ignores
// nothing here: it reads digits as selections, so rime gets the syllables without digits).
const char* const kSyllables[] = {"wo3", "men2", "jin1", "tian1", "qu4", "tai2", "bei3", "chi1", "fan4", "xue2",
                                  "sheng1", "lao3", "shi1", "peng2", "you3", "zhong1", "guo2", "ren2", "hen3", "hao3"};

struct Peer {
  virtual ~Peer() = default;
  virtual void reset() = 0;
  virtual void key(char c) = 0;  // one key and the candidate context after it
  virtual bool tones() const = 0;
};

#ifdef PEER_RIME
struct RimePeer : Peer {
  RimeApi* api = rime_get_api();
  RimeSessionId session = 0;
  explicit RimePeer(const char* user_dir) {
    RIME_STRUCT(RimeTraits, traits);
    traits.shared_data_dir = "/usr/share/rime-data";
    traits.user_data_dir = user_dir;
    traits.app_name = "rime.peer-keystroke";
    api->setup(&traits);
    api->initialize(&traits);
    if (api->start_maintenance(True)) api->join_maintenance_thread();
    session = api->create_session();
    api->select_schema(session, "luna_pinyin");
  }
  ~RimePeer() override {
    api->destroy_session(session);
    api->finalize();
  }
  void reset() override { api->clear_composition(session); }
  void key(char c) override {
    api->process_key(session, c, 0);
    RIME_STRUCT(RimeContext, context);
    if (api->get_context(session, &context)) api->free_context(&context);
  }
  bool tones() const override { return false; }
};
#endif

#ifdef PEER_CHEWING
struct ChewingPeer : Peer {
  ChewingContext* ctx = chewing_new();
  ChewingPeer() {
    chewing_set_KBType(ctx, chewing_KBStr2Num("KB_HANYU_PINYIN"));
    chewing_set_maxChiSymbolLen(ctx, 39);
  }
  ~ChewingPeer() override { chewing_delete(ctx); }
  void reset() override { chewing_handle_Esc(ctx); chewing_handle_Esc(ctx); }
  void key(char c) override {
    chewing_handle_Default(ctx, c);
    chewing_free(chewing_buffer_String(ctx));
    chewing_cand_TotalChoice(ctx);
  }
  bool tones() const override { return true; }
};
#endif

double percentile(std::vector<double> samples, double share) {
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(at, samples.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s rime|chewing <user-data-dir> <repetitions>\n", argv[0]);
    return 2;
  }
  const std::string which = argv[1];
  const int repetitions = std::atoi(argv[3]);
  Peer* peer = nullptr;
#ifdef PEER_RIME
  if (which == "rime") peer = new RimePeer(argv[2]);
#endif
#ifdef PEER_CHEWING
  if (which == "chewing") peer = new ChewingPeer();
#endif
  if (peer == nullptr) {
    std::fprintf(stderr, "peer %s not built in\n", which.c_str());
    return 2;
  }
  const std::size_t count = sizeof kSyllables / sizeof kSyllables[0];
  for (std::size_t n = 1; n <= 30; ++n) {
    std::vector<double> samples;
    for (int r = 0; r < repetitions; ++r) {
      peer->reset();
      for (std::size_t s = 0; s < n; ++s) {
        for (const char* c = kSyllables[(r + s) % count]; *c != '\0'; ++c) {
          if (!peer->tones() && *c >= '0' && *c <= '9') continue;
          const auto start = Clock::now();
          peer->key(*c);
          if (s + 1 == n) samples.push_back(std::chrono::duration<double>(Clock::now() - start).count() * 1e6);
        }
      }
    }
    std::printf("%zu %.1f %.1f\n", n, percentile(samples, 0.5), percentile(samples, 0.99));
    std::fflush(stdout);
  }
  delete peer;
  return 0;
}
