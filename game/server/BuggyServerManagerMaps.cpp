// Custom-map sharing commands and the version check of the game-server client.
#include "game/server/BuggyServerManager.h"
#include "game/server/SplitText.h"

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/core/Value.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/server/ReplyMembers.h"

using ember::network::HttpClient;
using ember::network::HttpResponse;
using Kind = ReplyMembers::Kind;

void BuggyServerManager::uploadMap(const std::string& mapName, const std::string& mapData) {
    // The upload state goes back to -1 before the request leaves, so an outcome of an earlier
    // upload cannot be taken for this one. onUploadMapCompleted() replaces it.
    mapUploadState = -1;
    ember::UserDefault* store = ember::UserDefault::getInstance();
    sendPost("usmpupload",
             formField("userid", store->getStringForKey("KEY_SAVED_ID", "-1")) + "&" +
                 formField("username", store->getStringForKey("KEY_Name", "")) + "&" + formField("mapdata", mapData) +
                 "&" + formField("mapname", mapName),
             &BuggyServerManager::onUploadMapCompleted);
}

void BuggyServerManager::deleteMap(const std::string& mapId) {
    mapUploadState = -1;
    sendPost("usmpdelete", formField("_id", mapId), &BuggyServerManager::onDeleteMapCompleted);
}

void BuggyServerManager::requestMapList(int order) {
    mapListState = -1;
    static const char* const commands[] = {"getusmprecent", "getusmptrophy", "getusmplike"};
    // The range test stands before the array read, since order is used directly as the index: 0
    // asks for "getusmprecent", 1 for "getusmptrophy" and 2 for "getusmplike".
    if (order < 0 || order > 2) return;
    sendPost(commands[order], "", &BuggyServerManager::onDownloadMapListCompleted, Pace::BACKS_OFF);
}

void BuggyServerManager::downloadMap(const std::string& mapId) {
    mapDownloadState = -1;
    sendPost("getusmpget", formField("_id", mapId), &BuggyServerManager::onDownloadMapCompleted);
}

void BuggyServerManager::reportMapResult(const std::string& mapId, int like, int dislike, int success, int fail) {
    mapDownloadState = -1;
    // The format text begins with "&" because it is joined straight onto the _id field. Like 1,
    // dislike 0, success 3 and fail 2 append "&like=1&dislike=0&success=3&fail=2".
    sendPost("setusmpresult",
             formField("_id", mapId) + ember::StringUtils::formatString("&like=%d&dislike=%d&success=%d&fail=%d", like,
                                                                        dislike, success, fail),
             &BuggyServerManager::onUploadCustomMapResultCompleted);
}

void BuggyServerManager::onUploadMapCompleted(HttpClient*, HttpResponse* response) {
    ember::logDebug("onUploadMapCompleted request http");
    Document document = readReply(response);
    // Every answer ends the wait: 0 no answer the game can read, 1 refused, 2 uploaded, 3 the name is taken.
    if (!document ||
        !ReplyMembers::check(*document, {{"result", Kind::Text, false}, {"error", Kind::Any, false}}, "usmpupload")) {
        failReport();
        mapUploadState = 0;
        return;
    }
    // A "result" is looked at first, and an "error" beside it is then ignored. Only the exact text
    // "upload success" counts as uploaded; a different result text gives 1.
    if (ReplyMembers::has(*document, "result"))
        mapUploadState = ReplyMembers::text(*document, "result") == "upload success" ? 2 : 1;
    else if (ReplyMembers::text(*document, "error") == "map exist")
        mapUploadState = 3;
    else
        mapUploadState = 1;
}

void BuggyServerManager::onDeleteMapCompleted(HttpClient*, HttpResponse* response) {
    ember::logDebug("onUploadMapCompleted request http");
    Document document = readReply(response);
    if (!document) {
        failReport();
        return;
    }
    if (ReplyMembers::has(*document, "result")) {
        // No member check ran on this reply, so the type is tested before GetBool(), which
        // rapidjson allows only on a boolean. A result of another type is logged as 0.
        const auto& result = (*document)["result"];
        ember::logDebug("delete result: %d", result.IsBool() && result.GetBool() ? 1 : 0);
    }
}

void BuggyServerManager::onDownloadMapListCompleted(HttpClient*, HttpResponse* response) {
    ember::logDebug("onDownloadMapListCompleted request http");
    Document document = readReply(response);
    // 0: no answer the game can read; the page that waits for the list ends its wait.
    if (!document || !ReplyMembers::check(*document, {{"maps", Kind::Text, false}}, "map list")) {
        failReport();
        mapListState = 0;
        return;
    }
    // The list is stored before the state becomes 2, so code that waits for 2 finds the text of
    // this reply. A readable reply without "maps" gives 1 and leaves the list received earlier in
    // place.
    if (ReplyMembers::has(*document, "maps")) {
        receivedMapList = ReplyMembers::text(*document, "maps");
        mapListState = 2;
    } else {
        mapListState = 1;
    }
}

void BuggyServerManager::onDownloadMapCompleted(HttpClient*, HttpResponse* response) {
    ember::logDebug("onDownloadMapCompleted request http");
    Document document = readReply(response);
    // The null test has to come first, because the member check dereferences the document. An
    // unreadable reply ends the download with state 0.
    if (!document || !ReplyMembers::check(*document, {{"mapdata", Kind::Text, false}}, "getusmpget")) {
        failReport();
        mapDownloadState = 0;
        return;
    }
    // Map data wins over an "error" in the same reply. The data is stored before the state turns
    // to 2, while an error without data gives 1 and keeps the previously downloaded text.
    if (ReplyMembers::has(*document, "mapdata")) {
        downloadedMapData = ReplyMembers::text(*document, "mapdata");
        mapDownloadState = 2;
    } else if (ReplyMembers::has(*document, "error")) {
        mapDownloadState = 1;
    }
}

void BuggyServerManager::onUploadCustomMapResultCompleted(HttpClient*, HttpResponse* response) {
    ember::logDebug("onUploadCustomMapResultCompleted request http");
    Document document = readReply(response);
    if (!document) {
        failReport();
        return;
    }
    // The server's answer to a result report is only logged; neither branch changes a state or a
    // stored map.
    if (ReplyMembers::has(*document, "result"))
        ember::logDebug("upload custom map result success");
    else if (ReplyMembers::has(*document, "error"))
        ember::log("upload custom map result fail");
}

void BuggyServerManager::checkVersion() {
    sendGet("/checkVersion", "", &BuggyServerManager::onVersionChecked, Pace::BACKS_OFF);
}

// Copies the version, maintenance, reward and time members of the reply into the game state. The
// members are checked together first, so a refused reply returns before a field of GameManager is
// written. After that each member is optional, and an absent one leaves its field as it was.
void BuggyServerManager::onVersionChecked(HttpClient*, HttpResponse* response) {
    ember::logDebug("check server request http");
    Document document = readReply(response);
    if (!document || !ReplyMembers::check(*document,
                                          {{"iosVersionCode", Kind::DecimalText, false},
                                           {"serverMaintenance", Kind::DecimalText, false},
                                           {"rewardCode", Kind::Text, false},
                                           {"rewardMsg", Kind::Text, false},
                                           {"time", Kind::Text, false}},
                                          "checkVersion")) {
        failReport();
        return;
    }
    const rapidjson::Document& reply = *document;
    GameManager* game = GameManager::getInstance();
    requestFailed = false;
    if (ReplyMembers::has(reply, "iosVersionCode")) {
        game->latestVersionCode = ReplyMembers::decimalText(reply, "iosVersionCode");
        ember::logDebug("version code: %d", game->latestVersionCode);
    }
    if (ReplyMembers::has(reply, "serverMaintenance")) {
        game->serverMaintenance = ReplyMembers::decimalText(reply, "serverMaintenance");
        ember::logDebug("serverMaintenance: %d", game->serverMaintenance);
    }
    if (ReplyMembers::has(reply, "rewardCode")) {
        // The text holds the code and the gem amount around a "_": "3_50" sets rewardCode to 3 and
        // rewardGems to 50. With fewer than two parts both fields keep their values.
        std::vector<std::string> parts = splitText(ReplyMembers::text(reply, "rewardCode"), "_");
        if (parts.size() >= 2) {
            game->rewardCode = ember::Value(parts[0]).asInt();
            game->rewardGems = ember::Value(parts[1]).asInt();
        }
    }
    // The text holds one entry per language, as in "ko_A/en_B": with Korean selected (8) the
    // message is A, with another language it is B. The first matching entry ends the search. A
    // further "_" inside an entry would end its message there, since only parts[1] is used.
    if (ReplyMembers::has(reply, "rewardMsg")) {
        bool korean = LanguageManager::getInstance()->getSelectedLanguage() == 8;
        for (const auto& entry : splitText(ReplyMembers::text(reply, "rewardMsg"), "/")) {
            std::vector<std::string> parts = splitText(entry, "_");
            if (parts.size() < 2) {
                // An entry without "_" cancels the reward code. This works only because the
                // "rewardCode" member has been read before this block; the other order would set
                // the code again. The search goes on, so a later entry can still supply the
                // message.
                game->rewardCode = 0;
                continue;
            }
            if ((parts[0] == "ko" && korean) || (parts[0] == "en" && !korean)) {
                game->rewardMessage = parts[1];
                break;
            }
        }
    }
    if (ReplyMembers::has(reply, "time")) setServerTimeFromText(ReplyMembers::text(reply, "time"));
    // Set last, so the flag is raised only after the fields above have been taken over from an
    // accepted reply.
    versionChecked = true;
}
