// Importing a language pack from a zip the player chose in the settings panel: the zip and its pack.json
// are checked, the zip is copied into the packs folder, older packs of the same id or language are moved
// aside, the new one is unpacked and checked, and the outcome becomes one translated paragraph. A failed
// import puts the packs folder back as it was.
#pragma once

#include <string>

namespace vl {

struct PackImportResult {
    bool ok = false;
    std::string message;  // the finished, translated paragraph
    std::string id, language, name, version;  // of the installed pack (empty on failure)
    bool in_use = false;  // among the packs in use after the reload
};

// Starts importing on a thread of its own into the user folder's packs folder; false while an import is
// started and its result not yet taken.
bool pack_import_start(const std::string& path);
bool pack_import_busy();
// True once the started import finished: fills result (after reloading the language packs).
bool pack_import_poll(PackImportResult& result);
// The same import on the calling thread into the given packs folder (the user folder's when empty),
// without the reload.
PackImportResult import_language_pack(const std::string& path, const std::string& packs_folder);
// The display name of a language code ("English", "日本語", "简体中文"; others unchanged).
std::string pack_language_name(const std::string& code);

}  // namespace vl
