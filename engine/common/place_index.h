#pragma once
// Places in a list, found again by their items' hashes: an open-addressed table of places, at most half full.
// A set of a few hundred short keys made and dropped on every keystroke costs no node per item this way; the
// items themselves stay in the caller's list, in the order they were filed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace palvo::common {

class PlaceIndex {
 public:
  // Room for `n` places before the table grows.
  void reserve(std::size_t n) {
    if (2 * n > slots_.size()) rebuild(table_size_for(n));
    hashes_.reserve(n);
  }

  // The number of places filed.
  std::size_t size() const { return hashes_.size(); }

  // The place filed under `hash` for which `same(place)` holds.
  template <class Same>
  std::optional<std::uint32_t> find(std::uint64_t hash, Same&& same) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t held = slots_[probe(hash, same)];
    if (held == 0) return std::nullopt;
    return held - 1;
  }

  // Files the next place (`size()`) under `hash` unless a place for which `same(place)` holds is filed; true
  // when filed.
  template <class Same>
  bool insert(std::uint64_t hash, Same&& same) {
    if (2 * (hashes_.size() + 1) > slots_.size()) rebuild(table_size_for(hashes_.size() + 1));
    const std::size_t at = probe(hash, same);
    if (slots_[at] != 0) return false;
    hashes_.push_back(hash);
    slots_[at] = static_cast<std::uint32_t>(hashes_.size());
    return true;
  }

  // Takes out the places from `n` on.
  void truncate(std::size_t n) {
    // Places are filed in order, so the probe run of a place holds only places filed before it: taking the last
    // ones out, latest first, never cuts the run of one kept.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashes_.size(); i-- > n;) {
      std::size_t at = hashes_[i] & mask;
      while (slots_[at] != i + 1) at = (at + 1) & mask;
      slots_[at] = 0;
    }
    if (n < hashes_.size()) hashes_.resize(n);
  }

 private:
  static std::size_t table_size_for(std::size_t n) {
    std::size_t size = 8;
    while (size < 2 * n) size *= 2;
    return size;
  }

  // The slot holding the place for which `same` holds, or the free slot where the probe ends.
  template <class Same>
  std::size_t probe(std::uint64_t hash, Same& same) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t held = slots_[at];
      if (held == 0 || (hashes_[held - 1] == hash && same(held - 1))) return at;
    }
  }

  void rebuild(std::size_t size) {
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::uint32_t i = 0; i < hashes_.size(); ++i) {
      std::size_t at = hashes_[i] & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = i + 1;
    }
  }

  std::vector<std::uint32_t> slots_;   // a place + 1, 0 when free; a power of two long
  std::vector<std::uint64_t> hashes_;  // by place
};

}  // namespace palvo::common
