/*
 * Checks the path helpers against a table of names and against real files in a fresh temporary
 * folder. The split functions are fed literal wide paths, while the file-system tests build paths
 * with std::filesystem and pass them through W(). The file-system tests cover existence, deletion,
 * directory-tree creation, unique naming, folder scanning, the program's own path and file
 * identity. Each file-system test makes its own TempDir, so no test depends on files left by
 * another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/PathUtil.h"
#include "platform/win32/WideChar.h"
#include "tests/support/TestSupport.h"

using talvern::test::TempDir;
using talvern::test::WriteFileBytes;

namespace {
// Converts a filesystem path to the wide form the helpers take by way of its UTF-8 string, so a
// name such as "ζ" reaches them as one wide character.
std::wstring W(const std::filesystem::path& p) {
    return Utf8ToWide(p.string());
}
}  // namespace

TEST(PathSplit, TableOfNames) {
    struct Case {
        const wchar_t *path, *dir, *title, *ext;
    };
    // Only the last dot starts the extension ("b.tar" + ".gz"). The extension comes back
    // lowercased (".JPG" gives ".jpg") while the title keeps its case. A leading dot alone stays
    // in the title (".profile"), a dot in a folder name is ignored, a trailing dot is the
    // extension ".", and a path ending in a slash has an empty title.
    const Case cases[] = {
        {L"/a/b.tar.gz", L"/a/", L"b.tar", L".gz"},
        {L"/a/B.JPG", L"/a/", L"B", L".jpg"},
        {L"/home/u/.profile", L"/home/u/", L".profile", L""},
        {L"/home/u/.config.bak", L"/home/u/", L".config", L".bak"},
        {L"/a/b/", L"/a/b/", L"", L""},
        {L"/a.d/noext", L"/a.d/", L"noext", L""},
        {L"name.", L"", L"name", L"."},
        {L"/動画/夏休み.第2話.AVI", L"/動画/", L"夏休み.第2話", L".avi"},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        EXPECT_EQ(GetPathDir(c.path), c.dir);
        EXPECT_EQ(GetPathFileTitle(c.path), c.title);
        EXPECT_EQ(GetPathExt(c.path), c.ext);
        // GetPathFolder matches GetPathDir in every row, and none of these paths has a drive part.
        EXPECT_EQ(GetPathFolder(c.path), c.dir);
        EXPECT_EQ(GetPathDrive(c.path), L"");
    }
    // Every trailing slash is removed, not just the last one; a path without one comes back as it
    // was.
    EXPECT_EQ(TrimTrailingBackslash(L"/a/b///"), L"/a/b");
    EXPECT_EQ(TrimTrailingBackslash(L"/a/b"), L"/a/b");
}

TEST(PathUtil, ExistenceDeleteAndCreate) {
    TempDir dir;
    const auto file = dir / "f.txt";
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    EXPECT_TRUE(FileExists(W(file).c_str()));
    // FileExists is true for a folder as well; only DirectoryExists tells the two apart.
    EXPECT_TRUE(FileExists(W(dir.path()).c_str()));
    EXPECT_FALSE(DirectoryExists(W(file).c_str()));
    EXPECT_TRUE(DirectoryExists(W(dir.path()).c_str()));
    EXPECT_FALSE(DirectoryExists(W(dir / "missing").c_str()));
    EXPECT_FALSE(FileExists(W(dir / "missing").c_str()));
    EXPECT_FALSE(FileExists(nullptr));

    // A read-only file is still deleted, and 0 is returned both after deleting and when nothing is
    // there.
    chmod(file.c_str(), 0444);
    EXPECT_EQ(DeleteFileIfExists(W(file).c_str()), 0);
    EXPECT_FALSE(FileExists(W(file).c_str()));
    EXPECT_EQ(DeleteFileIfExists(W(file).c_str()), 0);  // missing: nothing to do

    const auto deep = dir / "x" / "y" / "ζ";
    EXPECT_TRUE(CreateDirectoryTree(W(deep).c_str()));
    EXPECT_TRUE(DirectoryExists(W(deep).c_str()));
    // A trailing slash on the requested tree is accepted and gives the same folders.
    EXPECT_TRUE(CreateDirectoryTree((W(dir / "p" / "q") + L"/").c_str()));
    EXPECT_TRUE(DirectoryExists(W(dir / "p" / "q").c_str()));
    EXPECT_EQ(DeleteFileIfExists(W(deep).c_str()), 1);  // a folder is no file
}

TEST(PathUtil, MakeUniqueFileName) {
    TempDir dir;
    std::wstring free = W(dir / "B.JPG");
    MakeUniqueFileName(free);
    EXPECT_EQ(free, W(dir / "B.JPG"));  // nothing there: unchanged, case kept

    // With A.JPG and A(2).jpg taken, numbering skips to (3), and the numbered result carries the
    // lowercased extension.
    ASSERT_TRUE(WriteFileBytes(dir / "A.JPG", ""));
    ASSERT_TRUE(WriteFileBytes(dir / "A(2).jpg", ""));
    std::wstring p = W(dir / "A.JPG");
    MakeUniqueFileName(p);
    EXPECT_EQ(p, W(dir / "A(3).jpg"));

    ASSERT_TRUE(WriteFileBytes(dir / ".hidden", ""));
    std::wstring h = W(dir / ".hidden");
    MakeUniqueFileName(h);
    // A dot-name has no extension, so the number goes at the very end.
    EXPECT_EQ(h, W(dir / ".hidden(2)"));
}

TEST(PathUtil, ScanFolderListsFilesAndSubfoldersOnly) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "a.vob", "12345"));
    ASSERT_TRUE(WriteFileBytes(dir / "B.VOB", ""));
    ASSERT_TRUE(WriteFileBytes(dir / "c.txt", ""));
    std::filesystem::create_directory(dir / "sub");
    // Both lists start with a stale entry, which shows that ScanFolder replaces their contents
    // instead of appending.
    std::vector<CFileData> files{{L"stale", 1}};
    std::vector<std::wstring> subs{L"stale"};
    ScanFolder(files, subs, W(dir.path()) + L"/", L"/*");
    EXPECT_EQ(files.size(), 3u);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0], W(dir / "sub"));

    // The folder also works without a trailing slash. "*.VOB" matches a.vob too, so matching
    // ignores case, and "sub" is not listed under this pattern.
    ScanFolder(files, subs, W(dir.path()), L"/*.VOB");
    ASSERT_EQ(files.size(), 2u);
    // Sorting removes the dependence on scan order; in wide-character order, uppercase 'B' comes
    // before 'a'.
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
    EXPECT_EQ(files[0].path, W(dir / "B.VOB"));
    EXPECT_EQ(files[1].path, W(dir / "a.vob"));
    // length is the size in bytes: "12345" gives 5.
    EXPECT_EQ(files[1].length, 5u);
    EXPECT_TRUE(subs.empty());
}

TEST(PathUtil, ModulePathIsThisProgram) {
    const std::wstring self = GetModuleFilePath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(FileExists(self.c_str()));
    // GetModuleDir ends in a slash, so adding the title and extension rebuilds the full path.
    EXPECT_EQ(GetModuleDir() + GetPathFileTitle(self) + GetPathExt(self), self);
    EXPECT_EQ(GetModuleDir().back(), L'/');
}

// Names beyond ASCII, and one whose bytes are not UTF-8, are compared as the file
// system holds them; a hard link is the same file under another name.
TEST(PathUtil, IsSameFileByDiskOrByName) {
    TempDir dir;
    const auto movie = dir / "フォルダ" / "テスト.avi";
    std::filesystem::create_directories(movie.parent_path());
    ASSERT_TRUE(WriteFileBytes(movie, "x"));
    const auto link = dir / "café.avi";
    ASSERT_EQ(::link(movie.c_str(), link.c_str()), 0);
    // These name bytes are not valid UTF-8, so IsSameFile must handle a name that does not
    // round-trip through UTF-8.
    const std::filesystem::path latin1 = dir.path() / std::string("caf\xe9.avi");
    ASSERT_TRUE(WriteFileBytes(latin1, "y"));

    EXPECT_TRUE(IsSameFile(W(movie), W(link)));
    EXPECT_TRUE(IsSameFile(W(movie), W(dir / "フォルダ" / "." / "テスト.avi")));
    EXPECT_TRUE(IsSameFile(W(latin1), W(latin1)));
    EXPECT_FALSE(IsSameFile(W(latin1), W(movie)));
    // Not written yet: the same name once "." and ".." are resolved.
    EXPECT_TRUE(
        IsSameFile(W(dir / "出力" / "a.wav"), W(dir / "フォルダ" / ".." / "出力" / "a.wav")));
    EXPECT_FALSE(IsSameFile(W(dir / "出力" / "a.wav"), W(dir / "出力" / "b.wav")));
    // An empty path never matches anything.
    EXPECT_FALSE(IsSameFile(L"", W(movie)));
}
