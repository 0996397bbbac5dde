// What a next-word request borrows from the other engines: the phonetics behind the engine's reading port, the
// association dictionary's continuations, and the user association store. `NextWordSources` is the one place
// that decides which of them exist; the composing road's handshake uses it as well.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nextword/association_sources.h"
#include "engine/nextword/handle.h"
#include "engine/nextword/reading_services.h"
#include "engine/nextword/requests.h"

namespace palvo::lexicon::handle {
class Lexicon;
}
namespace palvo::userdata::handle {
class UserDataHandle;
}

namespace palvo::dispatch {

// engine/phonetics behind the next-word engine's reading port. Stateless.
class PhoneticsReadings final : public nextword::ReadingServices {
 public:
  std::string derive_notone(std::string_view reading) const override;
  bool roman_reading_eq(std::string_view a, std::string_view b) const override;
  std::optional<std::string> render_hanji_khinsiann(std::string_view hanji, std::string_view reading,
                                                    bool enabled) const override;
  std::string rewrite_display_poj(std::string_view reading) const override;
  std::string syllable_joiner_display(std::string_view reading, std::string_view joiner) const override;
};

namespace context {

// The association dictionary's continuations of `word` in the process-wide lexicon: at most `limit` hits
// (capped at 32 bits) whose sources meet `mask` (0xFFFFFFFF: every source). The key is the word's learning key,
// 0x01 and `roman`; without `roman`, or when that key has no entry, the key's last character alone. Never
// fails; no lexicon or no association reader gives no hits and a debug line.
std::vector<nextword::AssociationHit> bundled_continuations(std::string_view word, std::string_view roman,
                                                            std::uint64_t limit, std::uint32_t mask);
// The same over a given lexicon.
std::vector<nextword::AssociationHit> bundled_continuations_in(const lexicon::handle::Lexicon& lexicon,
                                                               std::string_view word, std::string_view roman,
                                                               std::uint64_t limit, std::uint32_t mask);

}  // namespace context

// The user association store while user data is open, holding the stores for one request; null while it is
// not open. The opening is neither run nor awaited: a store not ready yet simply gives no rows.
std::unique_ptr<nextword::UserAssociations> open_user_associations();
std::unique_ptr<nextword::UserAssociations> open_user_associations(const userdata::handle::UserDataHandle& handle);

// The sources of one next-word request, gathered when it starts and kept until it ends.
class NextWordSources {
 public:
  NextWordSources();
  NextWordSources(const NextWordSources&) = delete;
  NextWordSources& operator=(const NextWordSources&) = delete;

  nextword::NextWordServices services(nextword::EngineHandle& engine = nextword::EngineHandle::instance()) const;

 private:
  std::unique_ptr<nextword::UserAssociations> user_associations_;
};

}  // namespace palvo::dispatch
