// Writes seed inputs for the engine-entry, CSV and backup fuzz targets into <dir>/<target>/, made by our own
// encoders (no checked-in corpora).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/userdata/backup_file.h"
#include "engine/userdata/custom_csv.h"
#include "desktop_shell.pb.h"
#include "envelope.pb.h"

namespace fs = std::filesystem;
using namespace palvo;

namespace {

// Creates the target's folder on demand, so callers may save into it in any order. Binary mode
// keeps "\r\n" and raw protobuf bytes exactly as built. A file of the same name is replaced, so a
// second run refreshes the corpus instead of growing it.
void save(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Base for the composing seeds. It sets no composing method, so the caller must pick one.
// Generation 1 goes into both the envelope and the next-word context, which keeps the two in
// agreement.
engine::Request composing(std::uint32_t id) {
  engine::Request request;
  request.set_id(id);
  request.set_generation(1);
  request.mutable_config_snapshot()->set_input_mode("tl");
  request.mutable_composing()->mutable_next_word_context()->set_generation(1);
  return request;
}

// Yields 13 seeds: five appended texts, then one for each of the ids 2 to 9. main names the files
// by position, so a seed inserted in the middle renames all that follow.
std::vector<std::string> engine_seeds() {
  std::vector<std::string> seeds;
  auto add = [&](const engine::Request& r) { seeds.push_back(r.SerializeAsString()); };
  // The texts differ in shape: a bare letter, two numbered syllables run together, multi-byte
  // phonetic symbols, a leading double hyphen and a lone consonant.
  for (const char* text : {"t", "tai5uan5", "ㄉㄞˊ", "--ta", "c"}) {
    engine::Request r = composing(1);
    r.mutable_composing()->mutable_append()->set_char_(text);
    add(r);
  }
  {
    engine::Request r = composing(2);
    r.mutable_composing()->mutable_fetch_at_pos()->set_now_ms(1700000000000);
    add(r);
  }
  {
    engine::Request r = composing(3);
    auto& pick = *r.mutable_composing()->mutable_commit_continuous();
    // 8 is the byte length of "tai5uan5" as typed in the append seed above, without the hyphen
    // that association_tl carries; its two syllables give the count below.
    pick.set_consumed_bytes(8);
    pick.set_syllable_count(2);
    pick.set_canonical_text("Tâi-uân");
    pick.set_association_tl("tai5-uan5");
    pick.set_hanji("臺灣");
    pick.set_roman("Tâi-uân");
    pick.set_script(engine::COMMIT_SCRIPT_LEAD);
    add(r);
  }
  {
    engine::Request r = composing(4);
    r.mutable_composing()->mutable_tps_key()->set_key("ㄉ");
    // Replaces the "tl" that composing() put in, so the mode fits the phonetic symbol sent as the
    // key.
    r.mutable_config_snapshot()->set_input_mode("tps");
    // The call alone makes the submessage present with its defaults; no field needs setting.
    r.mutable_config_snapshot()->mutable_hanji_conversion();
    add(r);
  }
  {
    engine::Request r = composing(5);
    r.mutable_composing()->mutable_move_caret()->set_direction(engine::CARET_DIRECTION_LEFT);
    add(r);
  }
  {
    engine::Request r = composing(6);
    auto& confirm = *r.mutable_composing()->mutable_confirm_composition_then_insert();
    confirm.set_text(",");
    confirm.set_auto_space_enabled(true);
    add(r);
  }
  {
    // From here on the requests start bare, without generation or config snapshot. The search
    // therefore carries its own input mode.
    engine::Request r;
    r.set_id(7);
    auto& search = *r.mutable_lexicon()->mutable_dictionary_search();
    search.set_query("tai");
    search.set_input_mode("tl");
    add(r);
  }
  {
    engine::Request r;
    r.set_id(8);
    r.mutable_phonetics()->mutable_tl_to_poj()->set_input("tsiah8-png7");
    add(r);
  }
  {
    engine::Request r;
    r.set_id(9);
    // Selects the case transform with nothing filled in. Without this call the seed would hold
    // only the id.
    r.mutable_case_transform();
    add(r);
  }
  return seeds;
}

// Session requests of token 1 (the fuzz target's owner) and the queries, with a settings snapshot on some.
std::vector<std::string> desktop_seeds() {
  using desktop_shell::DesktopRequest;
  // Yields 17 seeds: two for each of the six key texts, then five from the blocks below.
  std::vector<std::string> seeds;
  // Serializes at the moment of the call, so a message can be added, changed and added again, as
  // the key and activate blocks do.
  auto add = [&](const DesktopRequest& r) { seeds.push_back(r.SerializeAsString()); };
  for (const char* text : {"t", "5", " ", "\r", ",", "\x7f"}) {
    DesktopRequest r;
    auto* key = r.mutable_key();
    key->set_token(1);
    key->mutable_event()->set_characters(text);
    key->mutable_event()->set_characters_ignoring_modifiers(text);
    key->mutable_event()->set_key_code(36);
    key->mutable_panel()->set_is_list_on_screen(true);
    // The field tracks presence, so index 0 is written and differs from no selection.
    key->mutable_panel()->set_selected_index(0);
    (*key->mutable_panel()->mutable_slot_indices())[1] = 0;
    add(r);
    // The same key request goes out a second time, now with one settings entry, so every text is
    // seeded both without and with a snapshot.
    auto* entry = r.mutable_settings()->add_entries();
    entry->set_name("inputMode");
    entry->mutable_value()->set_text("tps");
    add(r);
  }
  {
    DesktopRequest r;
    r.mutable_represent()->set_token(1);
    r.mutable_represent()->set_refetch(true);
    r.mutable_represent()->mutable_panel()->set_is_list_on_screen(true);
    add(r);
  }
  {
    DesktopRequest r;
    r.mutable_insert_symbol()->set_token(1);
    r.mutable_insert_symbol()->set_symbol("\xEF\xBC\x8C");
    r.mutable_insert_symbol()->mutable_panel()->set_swap_available(true);
    add(r);
  }
  {
    DesktopRequest r;
    r.mutable_dictionary_search()->set_query("tai");
    // add_entries() creates entry 0 and the next line reaches it by index. A second add_entries()
    // there would leave one entry with a name only and another with a value only.
    r.mutable_settings()->add_entries()->set_name("customDictEnabled");
    r.mutable_settings()->mutable_entries(0)->mutable_value()->set_boolean(true);
    add(r);
  }
  {
    DesktopRequest r;
    // A token other than the owner's 1, so the corpus also holds a request from a second session.
    r.mutable_activate()->set_token(2);
    add(r);
    r.mutable_release()->set_token(1);
    add(r);
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];

  const auto requests = engine_seeds();
  for (std::size_t i = 0; i < requests.size(); ++i) save(root / "process_request", "seed-" + std::to_string(i), requests[i]);

  const auto desktop = desktop_seeds();
  for (std::size_t i = 0; i < desktop.size(); ++i) save(root / "desktop_request", "seed-" + std::to_string(i), desktop[i]);

  // The second text has a byte order mark, CRLF line ends and a quoted field that reads 好,"好" once
  // the doubled quotes are undone. The third has a line feed inside quotes, a bare carriage return
  // and a row of two empty fields.
  const std::string csv[] = {
      "tai5-uan5,臺灣\n",
      "\xEF\xBB\xBFtsiah8-png7,食飯\r\nho2,\"好,\"\"好\"\"\"\r\n",
      "\"a\nb\",c\rd,e\n,\n",
  };
  for (std::size_t i = 0; i < std::size(csv); ++i) save(root / "custom_csv", "seed-" + std::to_string(i), csv[i]);

  // One row in each of the four lists, with fixed times, so the seed's content does not depend on
  // when the tool runs.
  userdata::backup::Backup backup;
  backup.version = userdata::backup::kBackupVersion;
  backup.app_version = "3.9.0";
  backup.platform = "linux";
  backup.exported_at = "2026-01-02T03:04:05Z";
  backup.custom_dictionary.push_back({"2026-01-01 00:00:00", "臺灣", std::nullopt, "Tâi-uân", "2026-01-01 00:00:00"});
  backup.learned_phrases.push_back({"食飯", 3, "tsia̍h-pn̄g", "2026-01-01 00:00:00"});
  backup.user_association.push_back({2, "2026-01-01 00:00:00", "png7", "飯", std::string("tsiah8"), "食"});
  backup.user_frequency.push_back({1, "2026-01-01 00:00:00", 4, "2026-01-01 00:00:00", std::string("tai5-uan5"), "臺灣"});
  save(root / "backup", "seed-0", userdata::backup::write_backup(backup));
  // Only the version changes; the rows stay, giving a pair of seeds that differ in the version
  // handed to the writer.
  backup.version = 1;
  save(root / "backup", "seed-1", userdata::backup::write_backup(backup));
  return 0;
}
