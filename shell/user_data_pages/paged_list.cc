/*
 * Turns a page message into alert text by visiting its variant, with one branch per kind of
 * outcome. Failures pass on their diagnostic, imports format their counts, and a plain receipt has
 * no detail.
 */
#include "shell/user_data_pages/paged_list.h"

namespace palvo::shell::user_data_pages {
namespace {
// Merges the lambdas into one overload set, so std::visit picks the branch by type. A new message
// kind without a branch fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
}  // namespace

std::string UserDataPageMessage::title(const strings::StringResolver& resolver) const {
  return std::visit(
      Overloaded{
          [&](const Failure& m) { return std::string(resolver.text(m.title)); },
          [&](const Done& m) { return std::string(resolver.text(m.title)); },
          [&](const NotUTF8&) { return std::string(resolver.text(StringKey::commonImportFailed)); },
          [&](const Imported&) { return std::string(resolver.text(StringKey::desktopImportComplete)); },
          [&](const BackupImported&) { return std::string(resolver.text(StringKey::desktopImportComplete)); },
      },
      value);
}

std::optional<std::string> UserDataPageMessage::detail(const strings::StringResolver& resolver) const {
  // Each branch spells out its return type because std::visit requires the same one from all of
  // them, and a bare nullopt or string would deduce differently.
  return std::visit(
      Overloaded{
          [&](const Failure& m) -> std::optional<std::string> { return m.diagnostic; },
          [&](const Done&) -> std::optional<std::string> { return std::nullopt; },
          [&](const NotUTF8&) -> std::optional<std::string> {
            return std::string(resolver.text(StringKey::desktopNotUTF8Detail));
          },
          [&](const Imported& m) -> std::optional<std::string> {
            const strings::FormatArgument counts[] = {m.imported, m.skipped};
            return resolver.format(StringKey::dictionaryImportResult, counts);
          },
          [&](const BackupImported& m) -> std::optional<std::string> {
            return resolver.dictionaryImportBackupResult(m.result.customDictionary, m.result.frequency,
                                                         m.result.association);
          },
      },
      value);
}

}  // namespace palvo::shell::user_data_pages
