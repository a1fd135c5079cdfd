/*
 * Prepares a home folder from which a run of the program reads its account. Registering a name on
 * the local server yields the ids and secret, which are then written with a few fixed settings
 * into a plist under that folder.
 */
#include "PlayedDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

bool writeDeviceOf(const std::string& home, const game_test::LocalAccount& account, const std::string& name,
                   const std::map<std::string, std::string>& settings) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/skirmora");
    auto text = [](const std::string& value) { return "<string>" + value + "</string>"; };
    std::map<std::string, std::string> all = {{"KEY_FIRST_LAUNCH", "<false/>"},
                                              {"KEY_SERVER", "<integer>0</integer>"},
                                              {"KEY_Name", text(name)},
                                              {"KEY_SAVED_ID", text(account.id)},
                                              {"KEY_RID", text(account.rid)},
                                              {"KEY_SERVER_SECRET", text(account.secret)}};
    // Assigning by key lets a caller's element replace a default: KEY_SERVER given as
    // "<integer>1</integer>" takes the place of 0, and the key is still written once.
    for (const auto& setting : settings) all[setting.first] = setting.second;
    std::ofstream file(home + "/skirmora/UserDefaults.plist");
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& setting : all) file << "<key>" << setting.first << "</key>" << setting.second << "\n";
    file << "</dict>\n</plist>\n";
    return static_cast<bool>(file);
}

bool writePlayedDevice(const std::string& home, int port, const std::string& name,
                       const std::map<std::string, std::string>& settings) {
    const game_test::LocalAccount account = game_test::registerAccount(port, name);
    // An empty secret marks a failed registration; the test stops there, before the old home
    // folder is removed.
    return !account.secret.empty() && writeDeviceOf(home, account, name, settings);
}
