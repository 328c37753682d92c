/*
 * Checks path splitting, folder creation, existence lookup and tree removal against a real
 * temporary folder. Each test builds its own files with the small helpers below, calls one group
 * of File_ functions, and looks at the result through stat or lstat rather than through the code
 * under test. Texts answered by the splitting functions are heap blocks that pass through one
 * helper, which copies and frees them. The lookup tests depend on process-wide game and save
 * folders, so these are set by a scope object before the first lookup and cleared when the test
 * ends.
 */
#include <gtest/gtest.h>

#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

namespace {

// The text of an answered block, which is freed.
std::string Take(char* block)
{
    // EXPECT_NE only records the failure and carries on, so the test below is still needed:
    // building a std::string from null is undefined.
    EXPECT_NE(block, nullptr);
    if (block == nullptr) return "<null>";
    std::string text = block;
    MemoryManager_Free(block);
    return text;
}

bool IsDirectory(const std::string& path)
{
    // stat follows links, so a link to a folder counts as a folder here, unlike in the two lstat
    // helpers below.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& path)
{
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The path is taken by value because File_CreateDirectoryTree needs a writable buffer: it cuts a
// trailing separator in place. Literals can thus be passed without being written to.
bool CreateTree(std::string path) { return File_CreateDirectoryTree(path.data()); }

// Points the runner's two folders somewhere for one test and forgets them
// afterwards.
class CFoldersScope {
public:
    CFoldersScope(const std::string& game, const std::string& save)
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(Platform_SetGameDirectory(game.c_str()));
        EXPECT_TRUE(Platform_SetSaveDirectory(save.c_str()));
    }
    // Runs even when an ASSERT leaves the test early, so the next test does not inherit folders
    // that have been deleted.
    ~CFoldersScope()
    {
        Platform_SetGameDirectory(nullptr);
        Platform_SetSaveDirectory(nullptr);
    }
};

} // namespace

TEST(FileNames, SplitsPaths)
{
    struct SCase {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The folder is what stands before the last separator of either kind and the name what follows
    // it. The extension runs from the last dot of the whole path, dot included: "a.tar.gz" gives
    // ".gz". Some literals are split after a hex escape, because a following "c" would be read as
    // one more hex digit.
    static const SCase kCases[] = {
        {"a/b/c.txt", "a/b", "c.txt", ".txt"},
        {"noext", "", "noext", ""},
        {"/x", "", "x", ""},
        {"a\\b\\c.png", "a\\b", "c.png", ".png"},
        {"mixed/dir\\file.ini", "mixed/dir", "file.ini", ".ini"},
        {"back\\slash/last", "back\\slash", "last", ""},
        {"dir.d/file", "dir.d", "file", ".d/file"},      // the dot may lie in a folder name
        {"a.tar.gz", "", "a.tar.gz", ".gz"},
        {".hidden", "", ".hidden", ".hidden"},
        {"dir/", "dir", "", ""},
        {"/", "", "", ""},
        {"", "", "", ""},
        {"sp\xC3\xA9" "cial/\xE6\x97\xA5\xE6\x9C\xAC.ini", "sp\xC3\xA9" "cial", "\xE6\x97\xA5\xE6\x9C\xAC.ini", ".ini"},
        {"\xF0\x9F\x98\x80/\xF0\x9F\x98\x80.sav", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80.sav", ".sav"},
        // An overlong two-byte form of "/" is no separator.
        {"x\xC0\xAFy", "", "x\xC0\xAFy", ""},
    };
    for (const SCase& c : kCases) {
        EXPECT_EQ(Take(File_ExtractDir(c.path)), c.dir) << c.path;
        EXPECT_EQ(Take(File_ExtractName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(File_ExtractExt(c.path)), c.ext) << c.path;
        // The drive function answers the whole path unchanged for each row, whatever separators it
        // holds.
        EXPECT_EQ(Take(File_ExtractDrive(c.path)), c.path) << c.path;
    }
    // A null path gives an allocated empty text, not null; Take would report a null block.
    EXPECT_EQ(Take(File_ExtractDir(nullptr)), "");
    EXPECT_EQ(Take(File_ExtractName(nullptr)), "");
    EXPECT_EQ(Take(File_ExtractExt(nullptr)), "");
    EXPECT_EQ(Take(File_ExtractDrive(nullptr)), "");
}

TEST(FileNames, CreateDirectoryTreeMakesParentsOnce)
{
    CTempDir temp;
    std::string path = temp.File("save/slot1/");
    EXPECT_TRUE(File_CreateDirectoryTree(path.data()));
    EXPECT_STREQ(path.c_str(), temp.File("save/slot1").c_str());   // trailing separator cut in place
    EXPECT_TRUE(IsDirectory(temp.File("save")));
    EXPECT_TRUE(IsDirectory(temp.File("save/slot1")));

    // Again: already there, nothing new is made.
    struct stat before;
    // ASSERT, since the comparisons below would otherwise read an unfilled struct.
    ASSERT_EQ(stat(temp.File("save/slot1").c_str(), &before), 0);
    std::string again = temp.File("save/slot1/");
    EXPECT_TRUE(File_CreateDirectoryTree(again.data()));
    struct stat after;
    ASSERT_EQ(stat(temp.File("save/slot1").c_str(), &after), 0);
    // The same inode number shows that the folder was kept, not removed and made again.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_nlink, after.st_nlink);   // no sub-folder appeared

    // Doubled separators make no empty steps.
    EXPECT_TRUE(CreateTree(temp.File("deep////er/still")));
    EXPECT_TRUE(IsDirectory(temp.File("deep/er/still")));
}

TEST(FileNames, CreateDirectoryTreeAnswersWhatHappened)
{
    CTempDir temp;
    WriteFile(temp.File("plain"), "x");
    // A plain file in the middle of the path cannot become a folder, so the call fails, and the
    // file must survive the attempt.
    EXPECT_FALSE(CreateTree(temp.File("plain/sub")));
    EXPECT_FALSE(CreateTree(temp.File("plain/sub/deeper/")));
    EXPECT_TRUE(IsRegularFile(temp.File("plain")));
    EXPECT_FALSE(CreateTree(temp.File("plain")));
    EXPECT_FALSE(File_CreateDirectoryTree(nullptr));
    EXPECT_FALSE(CreateTree(""));

    // Short paths are made like any other, or answer whether they are
    // directories already.
    CWorkingDirectoryScope inside(temp.Path());
    // The names from here on are relative and land in the temporary folder, because the scope
    // above has made it the working directory.
    WriteFile("f", "x");
    struct SCase {
        const char* path;
        bool result;
        const char* directory;   // what must be a directory afterwards
    };
    static const SCase kCases[] = {
        {"a", true, "a"},
        {"b/", true, "b"},
        {"c\\", true, "c"},
        {"ab", true, "ab"},
        {".", true, "."},
        {"/", true, "/"},
        {"f", false, nullptr},
        {"f/", false, nullptr},
    };
    for (const SCase& c : kCases) {
        EXPECT_EQ(CreateTree(c.path), c.result) << c.path;
        // Rows that must fail name no folder, so only their answer is checked.
        if (c.directory != nullptr) {
            EXPECT_TRUE(IsDirectory(c.directory)) << c.path;
        }
    }
    EXPECT_TRUE(IsRegularFile("f"));
}

TEST(FileNames, ExistsLooksInTheSaveAreaThenTheGameFolder)
{
    CTempDir temp;
    std::string game = temp.File("game");
    std::string save = temp.File("save");
    // The order matters: mkdir makes one level only, so "game" has to come before "game/data".
    for (const std::string& folder : {game, save, temp.File("game/data"), temp.File("elsewhere")})
        ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
    WriteFile(save + "/progress.sav", "1");
    WriteFile(game + "/level_one.txt", "1");
    WriteFile(game + "/data/map.bin", "1");
    WriteFile(temp.File("outside.txt"), "1");
    WriteFile(temp.File("elsewhere/other.txt"), "1");
    CFoldersScope folders(game, save);

    // The name is a std::string because some rows are joined from the temporary path at run time.
    struct SCase {
        std::string name;
        bool exists;
    };
    // Relative names are tried in both areas, absolute ones only count inside one of them. "Level
    // One.txt" is found as level_one.txt, while "Progress.sav" does not match progress.sav.
    // "data/../../outside.txt" goes down one level and up two, so it ends above the game folder
    // although the file is there. A folder such as "data" counts as existing.
    const SCase kCases[] = {
        {"progress.sav", true},
        {save + "/progress.sav", true},           // inside the save area maps to itself
        {"Progress.sav", false},                  // the save area keeps the case
        {"level_one.txt", true},
        {"Level One.txt", true},                  // the game folder holds lower-case names with "_"
        {game + "/Level One.txt", true},
        {"data\\map.bin", true},
        {"./data/../data/map.bin", true},
        {"data", true},
        {"missing.txt", false},
        {"../outside.txt", false},                // climbing out of the game folder maps nowhere
        {"data/../../outside.txt", false},
        {temp.File("elsewhere/other.txt"), false},
        {"", false},
    };
    for (const SCase& c : kCases) EXPECT_EQ(File_Exists(c.name.c_str()), c.exists) << c.name;
    EXPECT_FALSE(File_Exists(nullptr));
}

TEST(FileNames, ExistsWithoutASaveAreaUsesTheGameFolderOnly)
{
    CTempDir temp;
    WriteFile(temp.File("readme.txt"), "1");
    // An empty save folder is accepted by the setter and means that there is no save area.
    CFoldersScope folders(temp.Path(), "");
    EXPECT_TRUE(File_Exists("readme.txt"));
    EXPECT_FALSE(File_Exists("other.txt"));
}

TEST(FileNames, RemoveDirectoryTakesTheTreeButNotWhatLinksPointTo)
{
    CTempDir temp;
    std::string tree = temp.File("tree");
    std::string kept = temp.File("kept");
    for (const std::string& folder : {tree, tree + "/sub", kept}) ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/sub/b.txt", "b");
    WriteFile(kept + "/c.txt", "c");
    // The link inside the tree points to a folder outside it. Removal has to delete the link
    // itself; following it would take c.txt as well.
    ASSERT_EQ(symlink(kept.c_str(), (tree + "/link").c_str()), 0);

    File_RemoveDirectory(tree.c_str());
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(IsRegularFile(kept + "/c.txt"));

    // Despite its name the function also removes a single plain file.
    WriteFile(temp.File("single"), "x");
    File_RemoveDirectory(temp.File("single").c_str());
    EXPECT_FALSE(Exists(temp.File("single")));

    // A missing path and a null one must simply return; the untouched folder is checked
    // afterwards.
    File_RemoveDirectory(temp.File("missing").c_str());
    File_RemoveDirectory(nullptr);
    EXPECT_TRUE(IsDirectory(kept));
}
