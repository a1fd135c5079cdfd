/*
 * Checks, on real files, how FileUtils turns a name into a path and how its blocking calls read,
 * write, list and remove. The search tests build small trees under the bundle root, set search
 * paths, resolution folders or a lookup dictionary, and compare the resolved path; several also
 * watch the path cache, which a lookup fills and some setters empty. The read and write tests
 * often use absolute paths in the test's own folder, which bypass that search.
 */
#include "platform/FileUtilsFixture.h"

#include <cstdlib>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

using ember::Data;
using ember::FileUtils;
using ember::ResizableBufferAdapter;
using ember::Value;
using ember::ValueMap;
using Strings = std::vector<std::string>;

namespace fs = std::filesystem;

class FileUtilsSearchTest : public FileUtilsFixture {};

TEST_F(FileUtilsSearchTest, EmptyAndAbsoluteNamesNeedNoSearch) {
    EXPECT_EQ(fu->fullPathForFilename(""), "");
    EXPECT_EQ(fu->fullPathForFilename("/a/b.png"), "/a/b.png");
    EXPECT_TRUE(fu->getFullPathCache().empty());
    EXPECT_FALSE(fu->isFileExist(""));
}

TEST_F(FileUtilsSearchTest, FreshInstanceSearchesTheBundleTop) {
    EXPECT_EQ(fu->getSearchPaths(), Strings{""});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), Strings{""});
    EXPECT_TRUE(fu->getOriginalSearchPaths().empty());
    std::string path = put("top.png");
    EXPECT_EQ(fu->fullPathForFilename("top.png"), path);
    EXPECT_TRUE(fu->isFileExist("top.png"));
}

TEST_F(FileUtilsSearchTest, SearchPathsAreNormalised) {
    // The full list gets a slash after each named path and an empty entry, the bundle top, at the
    // end unless one was given. The original list keeps the caller's spelling.
    struct Case {
        Strings given, full;
    } cases[] = {
        {{"a", "/b/"}, {"a/", "/b/", ""}},
        {{"x", ""}, {"x/", ""}},
        {{}, {""}},
    };
    for (const Case& c : cases) {
        fu->setSearchPaths(c.given);
        EXPECT_EQ(fu->getSearchPaths(), c.full);
        EXPECT_EQ(fu->getOriginalSearchPaths(), c.given);
    }
    fu->addSearchPath("front", true);
    // Appending lands after the empty entry, so the bundle top is searched before /abs/. The last
    // case left that entry as the only one.
    fu->addSearchPath("/abs");
    EXPECT_EQ(fu->getSearchPaths(), (Strings{"front/", "", "/abs/"}));
    EXPECT_EQ(fu->getOriginalSearchPaths(), (Strings{"front", "/abs"}));
}

TEST_F(FileUtilsSearchTest, ResolutionOrderEmptiesTheCacheOnlyWhenItChanges) {
    put("a.png");
    fu->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (Strings{"hd/", ""}));

    fu->fullPathForFilename("a.png");
    // The given list is compared as it stands with the stored, normalised one. This one matches
    // and the cache survives; the plain {"hd"} below differs in spelling, so it empties the cache
    // although it normalises to the same order.
    fu->setSearchResolutionsOrder({"hd/", ""});
    EXPECT_EQ(fu->getFullPathCache().size(), 1u);
    fu->setSearchResolutionsOrder({"hd"});
    EXPECT_TRUE(fu->getFullPathCache().empty());

    fu->addSearchResolutionsOrder("sd", true);
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (Strings{"sd/", "hd/", ""}));
}

TEST_F(FileUtilsSearchTest, SearchPathsOuterResolutionsInner) {
    put("res/ui/hd/btn.png");
    put("res/ui/btn.png");
    std::string other = put("other/ui/hd/btn.png");
    std::string nested = put("res/x/y/z.png");
    fu->setSearchPaths({"res", "other"});
    fu->setSearchResolutionsOrder({"hd"});
    // Tried as search path, the name's folder, resolution folder, file name: res/ + ui/ + hd/ +
    // btn.png. The hd entry comes before the empty one, so it beats res/ui/btn.png, and res is
    // exhausted before other is looked at.
    EXPECT_EQ(fu->fullPathForFilename("ui/btn.png"), root + "res/ui/hd/btn.png");
    EXPECT_EQ(fu->fullPathForFilename("x/y/z.png"), nested);

    std::string abs = put(dir + "/outside/ui/hd/btn.png");
    // Replacing the search paths also drops cached results; otherwise the path found under res
    // would be returned again.
    fu->setSearchPaths({dir + "/outside", "res"});
    EXPECT_EQ(fu->fullPathForFilename("ui/btn.png"), abs);
    (void)other;
}

TEST_F(FileUtilsSearchTest, CachedPathsOutliveChangesUntilPurged) {
    std::string first = put("res/a.png");
    std::string better = put("better/a.png");
    fu->setSearchPaths({"res"});
    EXPECT_EQ(fu->fullPathForFilename("a.png"), first);

    // Unlike setSearchPaths, adding a path leaves the cache alone, so the better match stays
    // hidden until the purge.
    fu->addSearchPath("better", true);
    EXPECT_EQ(fu->fullPathForFilename("a.png"), first);

    fs::remove(first);
    // A cached path is returned without looking at the disk, and isFileExist goes by it as well.
    EXPECT_EQ(fu->fullPathForFilename("a.png"), first);
    EXPECT_TRUE(fu->isFileExist("a.png"));

    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("a.png"), better);
}

TEST_F(FileUtilsSearchTest, MissingNamesAreNotCached) {
    EXPECT_EQ(fu->fullPathForFilename("missing.png"), "");
    EXPECT_FALSE(fu->isFileExist("missing.png"));
    EXPECT_TRUE(fu->getFullPathCache().empty());
    std::string path = put("missing.png");
    EXPECT_EQ(fu->fullPathForFilename("missing.png"), path);
}

TEST_F(FileUtilsSearchTest, LookupDictionaryRenamesAndCachesUnderTheRequestedName) {
    std::string b = put("b.png");
    std::string five = put("5");
    ValueMap lookup;
    lookup["a.png"] = Value("b.png");
    // A number in the dictionary is used as its text, so "n" leads to the file named 5.
    lookup["n"] = Value(5);
    // Fills the cache, so that finding it empty below is the work of the new dictionary.
    fu->fullPathForFilename("b.png");
    fu->setFilenameLookupDictionary(lookup);
    EXPECT_TRUE(fu->getFullPathCache().empty());

    EXPECT_EQ(fu->fullPathForFilename("a.png"), b);
    EXPECT_EQ(fu->getFullPathCache().count("a.png"), 1u);
    EXPECT_EQ(fu->getFullPathCache().count("b.png"), 0u);
    EXPECT_EQ(fu->fullPathForFilename("n"), five);
}

TEST_F(FileUtilsSearchTest, LookupDictionaryFileNeedsVersionOne) {
    std::string target = put("real.png");
    // The version goes in as a whole plist element so that its type can vary too. It is judged as
    // an integer: 1.7 counts as 1 and the text "1" is accepted, while 2 and "x" are refused.
    auto dictionary = [](const char* version) {
        return std::string(
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                   "<key>metadata</key><dict><key>version</key>") +
               version +
               "</dict><key>filenames</key><dict><key>alias.png</key><string>real.png</string></dict>"
               "</dict></plist>";
    };
    struct Case {
        const char* version;
        bool installed;
    } cases[] = {
        {"<integer>2</integer>", false}, {"<string>x</string>", false},  {"<real>1.7</real>", true},
        {"<string>1</string>", true},    {"<integer>1</integer>", true},
    };
    for (const Case& c : cases) {
        // Clears what an accepted case installed, or a later refusal would still resolve the
        // alias.
        fu->setFilenameLookupDictionary(ValueMap());
        put("lookup.plist", dictionary(c.version));
        fu->purgeCachedEntries();
        fu->loadFilenameLookupDictionaryFromFile("lookup.plist");
        EXPECT_EQ(fu->fullPathForFilename("alias.png"), c.installed ? target : "") << c.version;
    }
    fu->loadFilenameLookupDictionaryFromFile("no-such.plist");
    EXPECT_EQ(fu->fullPathForFilename("alias.png"), target);
}

TEST_F(FileUtilsSearchTest, RelativeFileKeepsItsDirectory) {
    // Pure string work, as none of these files exist: the second name up to its last slash, then
    // the first name after the lookup dictionary has had its say.
    EXPECT_EQ(fu->fullPathFromRelativeFile("t.png", "sheets/ui.plist"), "sheets/t.png");
    EXPECT_EQ(fu->fullPathFromRelativeFile("t.png", "ui.plist"), "t.png");
    ValueMap lookup;
    lookup["t.png"] = Value("u.png");
    fu->setFilenameLookupDictionary(lookup);
    EXPECT_EQ(fu->fullPathFromRelativeFile("t.png", "/abs/ui.plist"), "/abs/u.png");
}

TEST_F(FileUtilsSearchTest, RelativeDirectoriesAreFoundAndCached) {
    fs::create_directories(root + "res/levels");
    fu->setSearchPaths({"res"});
    EXPECT_TRUE(fu->isDirectoryExist("levels"));
    // The directory answers to a file lookup too, with no slash at its end.
    EXPECT_EQ(fu->fullPathForFilename("levels"), root + "res/levels");
    EXPECT_FALSE(fu->isDirectoryExist("nothing"));
    EXPECT_TRUE(fu->isDirectoryExist(root));
    put("res/file");
    EXPECT_FALSE(fu->isDirectoryExist(root + "res/file"));
}

TEST_F(FileUtilsSearchTest, DestroyedInstanceComesBackFresh) {
    fu->setSearchPaths({"a"});
    fu->setNotifyOnMissingFile(false);
    FileUtils::destroyInstance();
    fu = FileUtils::getInstance();
    EXPECT_EQ(fu->getSearchPaths(), Strings{""});
    // The notify flag outlives the instance, unlike the search paths, so it has to be put back for
    // later tests.
    EXPECT_FALSE(fu->isNotifyOnMissingFile());
    fu->setNotifyOnMissingFile(true);
}

class FileUtilsReadWriteTest : public FileUtilsFixture {};

TEST_F(FileUtilsReadWriteTest, ContentsReportTheirStatus) {
    put("text.txt", std::string("a\0b", 3));
    put("empty.txt", "");
    fs::create_directories(root + "folder");

    struct Case {
        const char* name;
        FileUtils::Status status;
        std::string content;
    } cases[] = {
        {"text.txt", FileUtils::Status::Ok, std::string("a\0b", 3)},
        {"empty.txt", FileUtils::Status::Ok, ""},
        {"missing.txt", FileUtils::Status::NotFound, "untouched"},
        {"", FileUtils::Status::NotFound, "untouched"},
        // Opens, but reading a directory gives nothing of its stated size.
        {"folder", FileUtils::Status::ReadFailed, ""},
    };
    for (const Case& c : cases) {
        // The starting text tells the failures apart: NotFound leaves the buffer as it was,
        // ReadFailed leaves it empty.
        std::string s = "untouched";
        ResizableBufferAdapter<std::string> buffer(&s);
        EXPECT_EQ(fu->getContents(c.name, &buffer), c.status) << c.name;
        EXPECT_EQ(s, c.content) << c.name;
    }
}

TEST_F(FileUtilsReadWriteTest, ReadingFormsAgree) {
    put("bytes.bin", "hello");
    put("empty.bin", "");
    EXPECT_EQ(fu->getStringFromFile("bytes.bin"), "hello");
    Data data = fu->getDataFromFile("bytes.bin");
    ASSERT_EQ(data.getSize(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.getBytes()), 5), "hello");

    ssize_t size = -1;
    unsigned char* block = fu->getFileData("bytes.bin", "r", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 5);
    free(block);

    EXPECT_EQ(fu->getStringFromFile("empty.bin"), "");
    EXPECT_TRUE(fu->getDataFromFile("empty.bin").isNull());
    // Starting at -1 shows that the size is written even when no block comes back. An empty file
    // and a missing one look the same here; getContents tells them apart by status.
    size = -1;
    EXPECT_EQ(fu->getFileData("empty.bin", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    size = -1;
    EXPECT_EQ(fu->getFileData("missing.bin", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(FileUtilsReadWriteTest, WritesReportFailure) {
    std::string path = dir + "/out.txt";
    EXPECT_TRUE(fu->writeStringToFile("written", path));
    EXPECT_EQ(fu->getStringFromFile(path), "written");
    Data data;
    data.copy(reinterpret_cast<const unsigned char*>("12345"), 5);
    EXPECT_TRUE(fu->writeDataToFile(data, path));
    EXPECT_EQ(fu->getStringFromFile(path), "12345");
    // Empty data still truncates: the five bytes written before are gone and the call succeeds.
    EXPECT_TRUE(fu->writeDataToFile(Data(), path));
    EXPECT_EQ(fu->getFileSize(path), 0);

    EXPECT_FALSE(fu->writeStringToFile("x", dir + "/no-dir/out.txt"));
    EXPECT_FALSE(fs::exists(dir + "/no-dir"));
    // A device that is always full: the open succeeds, the bytes never land.
    EXPECT_FALSE(fu->writeStringToFile(std::string(100000, 'x'), "/dev/full"));
    // Five bytes can rest in a write buffer without error, so this failure may appear only at the
    // flush or close, and the result has to include it.
    EXPECT_FALSE(fu->writeStringToFile("short", "/dev/full"));
}

TEST_F(FileUtilsReadWriteTest, FileExtension) {
    // The extension runs from the last dot to the end, in lower case. A slash does not stop it,
    // which is why "a.b/c" gives ".b/c".
    struct Case {
        const char* path;
        const char* extension;
    } cases[] = {
        {"Photo.PNG", ".png"}, {"a.b/c", ".b/c"}, {"README", ""}, {"dir/x.tar.GZ", ".gz"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fu->getFileExtension(c.path), c.extension) << c.path;
}

TEST_F(FileUtilsReadWriteTest, FileSizeTellsMissingNamesFromFailedQueries) {
    put("seven.txt", "1234567");
    EXPECT_EQ(fu->getFileSize("seven.txt"), 7);
    EXPECT_EQ(fu->getFileSize(root + "seven.txt"), 7);
    EXPECT_EQ(fu->getFileSize("missing.txt"), 0);
    EXPECT_EQ(fu->getFileSize(dir + "/missing.txt"), -1);
}

TEST_F(FileUtilsReadWriteTest, RenameAndRemove) {
    put(dir + "/dira", "a");
    // The three-part form joins folder and name with no slash between: "/dir" + "a" is the file
    // dira.
    EXPECT_TRUE(fu->renameFile(dir + "/dir", "a", "b"));
    EXPECT_TRUE(fs::exists(dir + "/dirb"));
    EXPECT_TRUE(fu->renameFile(dir + "/dirb", dir + "/c"));
    EXPECT_FALSE(fu->renameFile(dir + "/dirb", dir + "/d"));
    EXPECT_TRUE(fu->removeFile(dir + "/c"));
    EXPECT_FALSE(fu->removeFile(dir + "/c"));
}

TEST_F(FileUtilsReadWriteTest, CreateDirectoryMakesEveryLevel) {
    using Create = bool (*)(FileUtils*, const std::string&);
    // The qualified call skips virtual dispatch and runs the base class version; the plain one
    // runs an override if there is one. Both have to give the same results.
    Create forms[] = {
        [](FileUtils* f, const std::string& p) { return f->FileUtils::createDirectory(p); },
        [](FileUtils* f, const std::string& p) { return f->createDirectory(p); },
    };
    int n = 0;
    for (Create create : forms) {
        std::string base = dir + "/form" + std::to_string(n++);
        fs::create_directories(base + "/a");
        EXPECT_TRUE(create(fu, base + "/a/b/c"));
        EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
        EXPECT_TRUE(create(fu, base + "/a/b/c"));
        put(base + "/file");
        EXPECT_FALSE(create(fu, base + "/file/sub"));
    }
}

TEST_F(FileUtilsReadWriteTest, RemoveDirectoryTakesTheWholeTree) {
    put(dir + "/tree/a/b/deep.txt");
    put(dir + "/tree/top.txt");
    // Points at the bundle root, so keep.txt would vanish if removal went through the link.
    fs::create_symlink(root, dir + "/tree/link");
    put("keep.txt");
    for (bool baseForm : {true, false}) {
        put(dir + "/tree/a/b/deep.txt");
        EXPECT_TRUE(baseForm ? fu->FileUtils::removeDirectory(dir + "/tree") : fu->removeDirectory(dir + "/tree"));
        EXPECT_FALSE(fs::exists(dir + "/tree"));
        EXPECT_TRUE(fs::exists(root + "keep.txt")) << "a symbolic link is removed, not followed";
        EXPECT_FALSE(baseForm ? fu->FileUtils::removeDirectory(dir + "/tree") : fu->removeDirectory(dir + "/tree"));
    }
    EXPECT_FALSE(fu->removeDirectory(""));
}

TEST_F(FileUtilsReadWriteTest, ListingsSeeDotsFilesAndDirectories) {
    put(dir + "/list/f");
    put(dir + "/list/d/inner");
    std::string list = dir + "/list";

    Strings flat = fu->listFiles(list + "/");
    // The order of a directory listing is not fixed. After sorting, "../" precedes "./" because a
    // dot sorts before a slash.
    std::sort(flat.begin(), flat.end());
    EXPECT_EQ(flat, (Strings{list + "/../", list + "/./", list + "/d/", list + "/f"}));

    // Seeded to show that the recursive form appends. It also leaves out the dot entries: kept,
    // d/, d/inner and f make 4.
    Strings deep = {"kept"};
    fu->listFilesRecursively(list, &deep);
    ASSERT_EQ(deep.size(), 4u);
    EXPECT_EQ(deep[0], "kept");
    auto at = [&](const std::string& p) { return std::find(deep.begin(), deep.end(), p) - deep.begin(); };
    EXPECT_LT(at(list + "/d/"), at(list + "/d/inner")) << "a directory comes before what it holds";
    EXPECT_LT(at(list + "/f"), 4);

    fs::create_directories(root + "assets/x");
    EXPECT_EQ(fu->listFiles("assets").size(), 3u);
    EXPECT_TRUE(fu->listFiles(dir + "/missing").empty());
    EXPECT_TRUE(fu->listFiles(list + "/f").empty());
}

namespace {

// With statedSize negative the bytes are deflated and the archive works out size and checksum;
// from 0 up they are stored as given beside the stated values.
struct Member {
    std::string name;
    std::string bytes;
    // Raw entries let the test state sizes and checksums that are not the data's own.
    long statedSize = -1;
    unsigned long statedCrc = 0;
};

// Returns void because the ASSERT macros need it, so a caller has to wrap the call to notice a
// failure.
void writeZip(const std::string& path, const std::vector<Member>& members) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Member& m : members) {
        zip_fileinfo info = {};
        bool raw = m.statedSize >= 0;
        // Raw mode takes the bytes as already encoded, with method 0 meaning stored, and leaves
        // the uncompressed size and checksum to be supplied at the close.
        ASSERT_EQ(zipOpenNewFileInZip2(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       raw ? 0 : Z_DEFLATED, raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, m.bytes.data(), static_cast<unsigned>(m.bytes.size())), ZIP_OK);
        if (raw)
            zipCloseFileInZipRaw(zip, static_cast<uLong>(m.statedSize), m.statedCrc);
        else
            zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

unsigned long crcOf(const std::string& s) {
    return crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
}

} // namespace

TEST_F(FileUtilsReadWriteTest, ZipMembersAreReadWholeOrNotAtAll) {
    const std::string body = "member contents, member contents, member contents";
    std::string path = dir + "/pack.zip";
    // The last three misstate ten bytes of data: 20 stated, 4 stated, and a checksum with its
    // lowest bit flipped. Each has to be refused rather than returned cut short or padded.
    ASSERT_NO_FATAL_FAILURE(writeZip(path, {
                                               {"data/Good.txt", body},
                                               {"empty.txt", ""},
                                               {"stored.txt", "stored", 6, crcOf("stored")},
                                               {"overstated.txt", "ten bytes!", 20, crcOf("ten bytes!")},
                                               {"understated.txt", "ten bytes!", 4, crcOf("ten bytes!")},
                                               {"badcrc.txt", "ten bytes!", 10, crcOf("ten bytes!") ^ 1},
                                           }));

    struct Case {
        const char* member;
        bool found;
        std::string bytes;
    } cases[] = {
        {"data/Good.txt", true, body},  {"stored.txt", true, "stored"}, {"empty.txt", true, ""},
        {"data/good.txt", false, ""},   {"missing.txt", false, ""},     {"overstated.txt", false, ""},
        {"understated.txt", false, ""}, {"badcrc.txt", false, ""},
    };
    for (const Case& c : cases) {
        ssize_t size = -1;
        // An empty member gives a block with size 0, unlike getFileData on an empty file, so the
        // pointer alone tells found from missing.
        unsigned char* block = fu->getFileDataFromZip(path, c.member, &size);
        EXPECT_EQ(block != nullptr, c.found) << c.member;
        EXPECT_EQ(size, static_cast<ssize_t>(c.bytes.size())) << c.member;
        if (block) EXPECT_EQ(std::string(reinterpret_cast<char*>(block), static_cast<size_t>(size)), c.bytes);
        free(block);
    }

    put(dir + "/not-a.zip", "PK but not really");
    for (const std::string& archive : {std::string(), dir + "/none.zip", dir + "/not-a.zip"}) {
        ssize_t size = -1;
        EXPECT_EQ(fu->getFileDataFromZip(archive, "data/Good.txt", &size), nullptr) << archive;
        EXPECT_EQ(size, 0);
    }
}
