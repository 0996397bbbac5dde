/*
 * Keeps typed preference values in an INI file by turning each into one text with its kind in
 * front and parsing it back on reading. Reading goes through object() and decode(); a body that
 * does not parse in full comes back as the whole stored text instead of an error. set() and
 * remove() change the settings and sync them under one mutex, then tell the observers once it is
 * released.
 */
#include "shell/platform/qt/settings_preference_store.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <array>
#include <charconv>

namespace palvo::shell::platform::qt {
namespace {

QString key_of(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

// The whole text has to be a number in range: "42" gives 42, while "", "42x", "+42" and
// "9223372036854775808" give nothing.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_real(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

SettingsPreferenceStore::SettingsPreferenceStore(const std::filesystem::path& file, Scheduler& loop)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat)),
      observers_(loop) {}

std::expected<std::unique_ptr<SettingsPreferenceStore>, std::string> SettingsPreferenceStore::standard(
    const Environment& environment, Files& files, Scheduler& loop) {
  auto base = user_folder(UserFolder::config, environment);
  if (!base) return std::unexpected(base.error());
  const auto folder = *base / "palvo";
  // The store's file lies inside this folder, so the folder is made first; a failure carries its
  // path before the reason.
  if (auto made = files.create_directories(folder); !made) return std::unexpected(folder.string() + ": " + made.error());
  return std::make_unique<SettingsPreferenceStore>(folder / "preferences.ini", loop);
}

QString SettingsPreferenceStore::encode(const PreferenceValue& value) {
  const auto& storage = value.storage();
  if (const auto* b = std::get_if<bool>(&storage)) return *b ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
  if (const auto* i = std::get_if<std::int64_t>(&storage)) return QStringLiteral("int:") + QString::number(*i);
  if (const auto* r = std::get_if<double>(&storage)) {
    // The longest shortest-form double, such as -2.2250738585072014e-308, has 24 characters, so 32
    // are enough. Without a precision, to_chars writes a form that reads back to the same double,
    // whatever the locale.
    std::array<char, 32> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *r);
    return QStringLiteral("real:") + QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
  }
  if (const auto* t = std::get_if<std::string>(&storage)) return QStringLiteral("text:") + QString::fromStdString(*t);
  if (const auto* l = std::get_if<PreferenceList>(&storage)) {
    QJsonArray array;
    for (const auto& item : *l) array.append(QString::fromStdString(item));
    return QStringLiteral("list:") + QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
  }
  if (const auto* d = std::get_if<WallTime>(&storage))
    return QStringLiteral("date:") + QString::number(static_cast<qlonglong>(d->time_since_epoch().count()));
  // Bytes are the last kind left: one added to the variant without its own branch above makes
  // std::get throw here.
  const auto& bytes = std::get<PreferenceBytes>(storage);
  QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  return QStringLiteral("data:") + QString::fromLatin1(raw.toBase64());
}

PreferenceValue SettingsPreferenceStore::decode(const QVariant& stored) {
  // An INI line with commas that was written by hand comes back as a list.
  if (stored.metaType().id() == QMetaType::QStringList) {
    PreferenceList list;
    for (const auto& item : stored.toStringList()) list.push_back(item.toStdString());
    return list;
  }
  const std::string text = stored.toString().toStdString();
  const auto colon = text.find(':');
  if (colon == std::string::npos) return text;
  const std::string_view kind(text.data(), colon);
  const std::string_view body(text.data() + colon + 1, text.size() - colon - 1);
  if (kind == "text") return std::string(body);
  if (kind == "bool") {
    if (body == "true") return true;
    if (body == "false") return false;
  } else if (kind == "int") {
    if (auto i = parse_integer(body)) return *i;
  } else if (kind == "real") {
    if (auto r = parse_real(body)) return *r;
  } else if (kind == "date") {
    if (auto ms = parse_integer(body)) return WallTime(std::chrono::milliseconds(*ms));
  } else if (kind == "list") {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray(body.data(), static_cast<qsizetype>(body.size())), &error);
    if (error.error == QJsonParseError::NoError && document.isArray()) {
      PreferenceList list;
      bool texts = true;
      for (const auto& item : document.array()) {
        // One item that is not a string, as in ["a",1], rejects the whole list, and the stored
        // text is returned instead.
        texts = texts && item.isString();
        list.push_back(item.toString().toStdString());
      }
      if (texts) return list;
    }
  } else if (kind == "data") {
    // Without the abort option Qt skips characters outside the alphabet and would return altered
    // bytes; with it such a body stays text.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(body.data(), static_cast<qsizetype>(body.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) return PreferenceBytes(decoded.decoded.begin(), decoded.decoded.end());
  }
  // Not one of our forms: the text as it stands.
  return text;
}

std::optional<PreferenceValue> SettingsPreferenceStore::object(std::string_view key) const {
  std::lock_guard lock(lock_);
  const QVariant stored = settings_->value(key_of(key));
  // An invalid variant means the key is absent; an empty text is stored as "text:" and still gives
  // a value.
  if (!stored.isValid()) return std::nullopt;
  return decode(stored);
}

void SettingsPreferenceStore::set(std::string_view key, PreferenceValue value) {
  {
    std::lock_guard lock(lock_);
    settings_->setValue(key_of(key), encode(value));
    settings_->sync();
  }
  // Outside the locked block because the mutex is not recursive: a handler run from here could not
  // read the store while it was held. Setting an equal value is announced too.
  observers_.changed(key);
}

void SettingsPreferenceStore::remove(std::string_view key) {
  {
    std::lock_guard lock(lock_);
    // A missing key ends here: nothing is written and no observer is told.
    if (!settings_->contains(key_of(key))) return;
    settings_->remove(key_of(key));
    settings_->sync();
  }
  observers_.changed(key);
}

Observation SettingsPreferenceStore::observe(std::string_view key, std::function<void()> handler) {
  return observers_.add(key, std::move(handler));
}

}  // namespace palvo::shell::platform::qt
