// The next-word engine's port over the user association store, for as long as the stores are lent. It lives
// here, above both, so the user-data stores need not know the next-word engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/nextword/association_sources.h"
#include "engine/userdata/stores.h"

namespace palvo::dispatch::user_data {

class UserAssociationRows final : public nextword::UserAssociations {
 public:
  explicit UserAssociationRows(std::shared_ptr<const userdata::stores::UserDataStores> stores)
      : stores_(std::move(stores)) {}
  std::vector<nextword::UserAssociationRow> rows_following(std::string_view word, std::string_view roman,
                                                           std::uint64_t n) override;
  void record(std::vector<nextword::Association> pairs) override;

 private:
  std::shared_ptr<const userdata::stores::UserDataStores> stores_;
};

}  // namespace palvo::dispatch::user_data
