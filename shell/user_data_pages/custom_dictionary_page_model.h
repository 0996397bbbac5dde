// The state behind the custom-dictionary page and every operation it offers on the custom entries. Main thread
// only; client calls run on the user-data request queue and their answers come back on the main loop. Every
// outcome the user must see becomes the model's message; nothing is thrown to the page.
#pragma once

#include <filesystem>

#include "shell/user_data_pages/user_data_page_model.h"

namespace palvo::shell::user_data_pages {

class CustomDictionaryPageModel final : public UserDataPageModel<CustomDictionaryRow> {
 public:
  CustomDictionaryPageModel(UserDataRequests& requests, UserDataFilePresenting& panels, const platform::Clock& clock);

  // False when another change is still running: nothing was started (`done` still runs).
  bool save(const CustomDictionaryRow& row, Done done = {});
  void deleteRow(const CustomDictionaryRow& row, Done done = {});
  void deleteAll(Done done = {});
  void exportCSV(Done done = {});
  void importCSV(Done done = {});
  void importCSV(const std::filesystem::path& at, Done done = {});

 private:
  ListRequest listRequest(std::int64_t offset) const override;
  // A change whose failure is a write failure.
  template <class Work>
  bool write(Work work, Done done);
};

}  // namespace palvo::shell::user_data_pages
