#pragma once
// A memo of bounded size that never frees much at once. Entries added or found go into the current generation;
// a full generation becomes the older one, whose entries are still found (and move back when they are); the
// generation before that is freed a few entries at each later addition. Dropping a whole generation of large
// entries at once took milliseconds, in the middle of a keystroke.
//
// Entries keep their address while they are current or older: a reference stays valid until the generation
// after next begins (`generation()` counts them) or the map is cleared.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace palvo::common {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class GenerationalMap {
 public:
  using Map = std::unordered_map<Key, Value, Hash, Equal>;

  explicit GenerationalMap(std::size_t per_generation) : per_generation_(per_generation < 1 ? 1 : per_generation) {}

  // The entry under `key`, or null. An older entry found moves into the current generation.
  template <class K>
  Value* find(const K& key) {
    if (const auto it = current_.find(key); it != current_.end()) return &it->second;
    const auto it = older_.find(key);
    if (it == older_.end()) return nullptr;
    auto node = older_.extract(it);
    make_room();
    return &current_.insert(std::move(node)).position->second;
  }

  // Adds the entry, or replaces the one under `key`.
  Value& insert_or_assign(Key key, Value value) {
    make_room();
    if (const auto it = older_.find(key); it != older_.end()) older_.erase(it);
    return current_.insert_or_assign(std::move(key), std::move(value)).first->second;
  }

  // Adds the entry unless one is under `key`; the entry under `key` either way.
  template <class K, class Make>
  Value& find_or_add(const K& key, Make&& make) {
    if (Value* found = find(key)) return *found;
    Key owned(key);  // before `make` runs, which may reuse what `key` refers to
    Value made = std::forward<Make>(make)();
    make_room();
    return current_.emplace(std::move(owned), std::move(made)).first->second;
  }

  // Drops every entry: a few at once, more a few at a time afterwards, as a dropped generation's.
  void clear() {
    if (size() <= kFreedAtOnce) {
      older_ = Map();
      current_ = Map();
    } else {
      retire(older_);
      retire(current_);
    }
    ++generation_;
  }

  std::size_t size() const { return current_.size() + older_.size(); }
  std::uint64_t generation() const { return generation_; }

 private:
  // Entries freed for each one added: the dropped generation is gone before the current one is half full.
  static constexpr int kFreedPerAddition = 2;
  // As many as a clear frees at once: far less time than a keystroke takes.
  static constexpr std::size_t kFreedAtOnce = 1024;

  void make_room() {
    for (int i = 0; i < kFreedPerAddition && !retiring_.empty(); ++i) {
      Map& first = retiring_.front();
      if (!first.empty()) first.erase(first.begin());
      if (first.empty()) retiring_.erase(retiring_.begin());
    }
    if (current_.size() < per_generation_) {
      // Room for the whole generation at once: growing by doubling rehashed tens of thousands of entries in one
      // addition. Small maps never get that far.
      if (current_.size() == per_generation_ / 16) current_.reserve(per_generation_);
      return;
    }
    retire(older_);
    older_.swap(current_);
    current_.reserve(per_generation_);
    ++generation_;
  }

  // Leaves `map` empty, its entries to be freed later.
  void retire(Map& map) {
    if (!map.empty()) retiring_.push_back(std::move(map));
    map = Map();
  }

  std::size_t per_generation_;
  Map current_;
  Map older_;
  std::vector<Map> retiring_;  // dropped generations, oldest first, freed a few entries at a time
  std::uint64_t generation_ = 0;
};

}  // namespace palvo::common
