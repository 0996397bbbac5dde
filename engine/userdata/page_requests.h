// The page methods that move whole files: custom-dictionary CSV import and export, backup export and import. Each
// answers its response member; business refusals travel inside it, store failures as StoreFailed.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "engine/userdata/backup_file.h"
#include "engine/userdata/requests.h"
#include "engine/userdata/stores.h"
#include "user_data.pb.h"

namespace palvo::userdata::requests {

// A count placed in a 32-bit answer field.
std::uint32_t clamped_u32(std::uint64_t count);

// A backup failure's display text.
std::string store_error(const backup::BackupError& error);

// Whole seconds since the epoch; 0 before it.
std::uint64_t whole_seconds(std::chrono::system_clock::time_point now);

std::expected<engine::CustomCsvImported, PageFailure> serve_import_custom_csv(
    const stores::UserDataStores& stores, const engine::ImportCustomCsv& request,
    std::chrono::system_clock::time_point now);
std::expected<engine::CustomCsvExported, PageFailure> serve_export_custom_csv(const stores::UserDataStores& stores);
std::expected<engine::BackupExported, PageFailure> serve_export_backup(const stores::UserDataStores& stores,
                                                                       const engine::ExportBackup& request,
                                                                       std::chrono::system_clock::time_point now);
std::expected<engine::BackupImported, PageFailure> serve_import_backup(const stores::UserDataStores& stores,
                                                                       const engine::ImportBackup& request,
                                                                       std::chrono::system_clock::time_point now);

}  // namespace palvo::userdata::requests
