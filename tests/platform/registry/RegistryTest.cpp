/*
 * Tests the registry emulation at three levels. The first is RegistryData and RegistryStore, which
 * keep keys and typed values in registry.txt under a scoped config folder. The second is the
 * Win32-style Reg* calls, and the third is the Profile helpers that map sections to keys under a
 * settable registry key. Paths and names compare without regard to case, and a write that cannot
 * be stored must leave the file byte for byte as it was. Other tests cover random round trips of
 * the text format, damaged, oversized or unreadable files, and writers on several threads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "platform/registry/PrivateProfile.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/StoreFile.h"
#include "platform/win32/WideChar.h"
#include "tests/support/TestSupport.h"

using talvern::settings::RegistryData;
using talvern::settings::RegistryStore;
using talvern::settings::RegValue;
using talvern::test::ReadFileBytes;
using talvern::test::ScopedConfigDir;
using talvern::test::WriteFileBytes;

namespace {

const wchar_t kKey[] = L"Software\\ZELT\\AviVideoSettings";

// The byte count includes the terminating null: (size + 1) wide characters.
LSTATUS SetSz(HKEY k, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

TEST(RegistryStore, TypedValuesSurviveReopening) {
    ScopedConfigDir config;
    {
        RegistryStore store;
        // Changes go through Update inside a block that ends the store, so a fresh RegistryStore
        // has to read them back from the file.
        ASSERT_TRUE(store.Update([](RegistryData& d) {
            d.Set(L"HKEY_CURRENT_USER\\Software\\A", L"n", RegValue::Dword(0xDEADBEEF));
            d.Set(L"HKEY_CURRENT_USER\\Software\\A", L"s",
                  RegValue::String(L"日本語 = 100% [x]\n2行目"));
            // Names and paths holding '=', '%', ']', a newline or non-ASCII text, an empty name
            // and an empty binary value all test the escaping of the text format.
            d.Set(L"HKEY_CURRENT_USER\\Software\\A", L"odd=name%", RegValue::Binary({0, 1, 0xFF}));
            d.Set(L"HKEY_CURRENT_USER\\Software\\A", L"empty", RegValue::Binary({}));
            d.Set(L"HKEY_CURRENT_USER\\Soft]ware", L"", RegValue::String(L""));
            return true;
        }));
    }
    const RegistryData d = RegistryStore().Load();
    // Lookups ignore case, a trailing backslash and a doubled backslash.
    EXPECT_EQ(d.Get(L"hkey_current_user\\software\\a", L"N"), RegValue::Dword(0xDEADBEEF));
    EXPECT_EQ(d.Get(L"HKEY_CURRENT_USER\\Software\\A\\", L"s"),
              RegValue::String(L"日本語 = 100% [x]\n2行目"));
    EXPECT_EQ(d.Get(L"HKEY_CURRENT_USER\\\\Software\\A", L"ODD=NAME%"),
              RegValue::Binary({0, 1, 0xFF}));
    EXPECT_EQ(d.Get(L"HKEY_CURRENT_USER\\Software\\A", L"empty"), RegValue::Binary({}));
    EXPECT_EQ(d.Get(L"HKEY_CURRENT_USER\\Soft]ware", L""), RegValue::String(L""));
    EXPECT_FALSE(d.Get(L"HKEY_CURRENT_USER\\Software\\A", L"missing"));
    // A parent key exists once a child under it is set, but a path matches only whole components,
    // so 'Soft' is not a key.
    EXPECT_TRUE(d.KeyExists(L"HKEY_CURRENT_USER\\SOFTWARE"));
    EXPECT_FALSE(d.KeyExists(L"HKEY_CURRENT_USER\\Soft"));
}

// Any text built from the characters that mean something in the file, others that do
// not, and bytes that were not UTF-8 (which must not merge into a character).
std::wstring RandomText(std::mt19937& rng) {
    // Picks 0 to 6 pieces, so empty names and paths occur too.
    static const std::wstring kPieces[] = {
        L";",      L"[",      L"]",          L"=",      L"%",      L"%41",   L"\\",
        L" ",      L"\r",     L"\n",         L"\t",     L"\x7F",   L"a",     L"Z",
        L"\u00E9", L"\u3042", L"\U0001F600", L"\xDCC3", L"\xDCA9", L"\xDCFF"};
    std::wstring text;
    for (int n = std::uniform_int_distribution<int>(0, 6)(rng); n > 0; --n)
        text += kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(rng)];
    return text;
}

// Chooses one of the three value types; binary values hold 0 to 5 random bytes.
RegValue RandomValue(std::mt19937& rng) {
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0:
            return RegValue::Dword(static_cast<DWORD>(rng()));
        case 1:
            return RegValue::String(RandomText(rng));
        default: {
            std::vector<BYTE> bytes(std::uniform_int_distribution<size_t>(0, 5)(rng));
            for (BYTE& b : bytes) b = static_cast<BYTE>(rng());
            return RegValue::Binary(std::move(bytes));
        }
    }
}

TEST(RegistryStore, ParsingUndoesSerialisingForEveryNameAndValue) {
    // The fixed seed makes the 400 rounds the same on every run.
    std::mt19937 rng(14);
    for (int round = 0; round < 400; ++round) {
        RegistryData d;
        std::vector<std::wstring> paths;
        for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k) {
            paths.push_back(L"HKEY_CURRENT_USER\\" + RandomText(rng));
            d.CreateKey(paths.back());
            for (int v = std::uniform_int_distribution<int>(0, 4)(rng); v > 0; --v)
                d.Set(paths.back(), RandomText(rng), RandomValue(rng));
        }
        // For every input built here, Serialize must return text.
        const auto text = d.Serialize();
        ASSERT_TRUE(text);
        const RegistryData back = RegistryData::Parse(*text);
        for (const std::wstring& path : paths) {
            const RegistryData::Key* mine = d.FindKey(path);
            const RegistryData::Key* read = back.FindKey(path);
            ASSERT_TRUE(read) << *text;
            EXPECT_EQ(read->path, mine->path) << *text;
            EXPECT_EQ(read->values, mine->values) << *text;
        }
        // Serialising the parsed data must give the same text again, so the format stays stable
        // across a load and a save.
        EXPECT_EQ(back.Serialize(), text);
    }
}

// A stray surrogate has no bytes: the write fails and the store stays as it was.
TEST(Registry, AnUnstorableNameOrTextFailsAndChangesNothing) {
    ScopedConfigDir config;
    // This first write creates the store file, so the bytes saved below are a real snapshot.
    ASSERT_TRUE(WriteProfileInt(L"DATA", L"Quality", 5));
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kKey, &k), ERROR_SUCCESS);
    const std::string before = ReadFileBytes(config.path() / "registry.txt");
    // Lone surrogates in the data, in value names and in key names are each refused with
    // ERROR_INVALID_PARAMETER, and the profile writes return FALSE. The file comparison then shows
    // that none of them was written.
    EXPECT_EQ(SetSz(k, L"Name",
                    L"a\xD800"
                    L"b"),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetSz(k,
                    L"a\xDFFF"
                    L"b",
                    L"text"),
              ERROR_INVALID_PARAMETER);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyW(k, L"\xD800", &sub), ERROR_INVALID_PARAMETER);
    RegCloseKey(k);
    EXPECT_FALSE(WriteProfileString(L"DATA", L"Folder", L"\xD800"));
    EXPECT_FALSE(WriteProfileInt(L"\xDBFF", L"x", 1));
    EXPECT_EQ(ReadFileBytes(config.path() / "registry.txt"), before);
    EXPECT_EQ(GetProfileInt(L"DATA", L"Quality", 0), 5u);
}

TEST(RegistryStore, DamagedFileGivesWhatCanBeRead) {
    ScopedConfigDir config;
    // Good lines sit among damaged ones: a non-hex dword, nine hex digits, an odd count of hex
    // digits, a line without '=', an unclosed header whose value is lost, and bytes that are not
    // UTF-8. Only the good lines count.
    ASSERT_TRUE(WriteFileBytes(
        config.path() / "registry.txt",
        "garbage\n[K]\nok=dword:0000002a\nbad=dword:xyz\nlong=dword:123456789\n"
        "half=hex:abc\nnoeq\n[unclosed\nlost=sz:x\n\xff\xfe\n[k]\nOK=dword:00000007\n"));
    const RegistryData d = RegistryStore().Load();
    // A name repeated in any case is one value: the last line wins, the first spelling stays.
    EXPECT_EQ(d.Get(L"K", L"ok"), RegValue::Dword(7));
    ASSERT_EQ(d.FindKey(L"K")->values.size(), 1u);
    EXPECT_EQ(d.FindKey(L"K")->values[0].first, L"ok");
    EXPECT_FALSE(d.Get(L"K", L"bad"));
    EXPECT_FALSE(d.Get(L"K", L"long"));
    EXPECT_FALSE(d.Get(L"K", L"half"));
    EXPECT_FALSE(d.Get(L"K", L"lost"));
}

TEST(Registry, ValuesKeepTheirTypeAndOtherValues) {
    ScopedConfigDir config;
    HKEY k = nullptr;
    // The key cannot be opened before it is created, and the disposition then reports a new key.
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, kKey, &k), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const DWORD fcc = 0x34363278;
    ASSERT_EQ(RegSetValueExW(k, L"Handler", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fcc), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(SetSz(k, L"Name", L"x264 エンコーダー"), ERROR_SUCCESS);
    const BYTE state[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(RegSetValueExW(k, L"State", 0, REG_BINARY, state, sizeof state), ERROR_SUCCESS);
    // A REG_DWORD of 3 bytes is refused and not stored, so only three values are counted below.
    EXPECT_EQ(RegSetValueExW(k, L"Bad", 0, REG_DWORD, state, 3), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);

    // Another spelling of the same key, opened afresh.
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\zelt\\AVIVIDEOSETTINGS", 0, KEY_READ, &k),
        ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // With no data buffer, the call reports only the type and the size.
    ASSERT_EQ(RegQueryValueExW(k, L"handler", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    DWORD v = 0;
    ASSERT_EQ(RegQueryValueExW(k, L"HANDLER", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, fcc);

    BYTE small[2];
    size = sizeof small;
    // A 2-byte buffer is too small: the call fails with ERROR_MORE_DATA but still gives the type
    // and the 5 bytes needed.
    EXPECT_EQ(RegQueryValueExW(k, L"State", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_BINARY);

    wchar_t text[64];
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(k, L"name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, L"x264 エンコーダー");
    EXPECT_EQ(RegQueryValueExW(k, L"nothing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Handler, Name and State; the refused Bad is not among them.
    EXPECT_EQ(count, 3u);
    wchar_t name[16];
    DWORD nameChars = 16;
    size = 0;
    // Values enumerate in the order they were set, so index 1 is Name and index 3 is one past the
    // end.
    ASSERT_EQ(RegEnumValueW(k, 1, name, &nameChars, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"Name");
    nameChars = 16;
    EXPECT_EQ(RegEnumValueW(k, 3, name, &nameChars, nullptr, &type, nullptr, &size),
              ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(RegDeleteValueW(k, L"NAME"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(k, L"NAME"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
    // Deleting the parent tree also removes the AviVideoSettings key beneath it.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZELT"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, kKey, &k), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, ParallelWritersLoseNothing) {
    ScopedConfigDir config;
    std::vector<std::thread> writers;
    // Four threads each add ten names under one key; finding 40 values afterwards shows that no
    // write was lost to another.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                HKEY k = nullptr;
                // A failed create ends that thread early, which would show as fewer than 40
                // values.
                if (RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\P", &k) != ERROR_SUCCESS) return;
                const DWORD v = static_cast<DWORD>(t * 100 + i);
                const std::wstring name = L"v" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
                RegCloseKey(k);
            }
        });
    }
    for (auto& w : writers) w.join();
    const RegistryData d = RegistryStore().Load();
    ASSERT_NE(d.FindKey(L"HKEY_CURRENT_USER\\Software\\P"), nullptr);
    EXPECT_EQ(d.FindKey(L"HKEY_CURRENT_USER\\Software\\P")->values.size(), 40u);
}

TEST(Profile, SectionsUnderTheRegistryKey) {
    ScopedConfigDir config;
    SetRegistryKey(L"MyKey");
    // A section lives under Software, then the key given, then TALVERN.
    EXPECT_EQ(GetProfileSectionKey(L"DATA"), L"Software\\MyKey\\TALVERN\\DATA");
    EXPECT_EQ(GetProfileInt(L"Workspace", L"ApplicationLook", 40006), 40006u);
    ASSERT_TRUE(WriteProfileInt(L"DATA", L"Quality", 85));
    ASSERT_TRUE(WriteProfileString(L"DATA", L"hozon", L"/home/u/出力"));
    ASSERT_TRUE(WriteProfileInt(L"data", L"Index", 3));
    // "DATA" and "data" are one section.
    EXPECT_EQ(GetProfileInt(L"data", L"quality", 0), 85u);
    EXPECT_EQ(GetProfileString(L"Data", L"HOZON", L""), L"/home/u/出力");
    EXPECT_EQ(GetProfileInt(L"DATA", L"Index", 1), 3u);
    // A value of the other type reads as the default.
    EXPECT_EQ(GetProfileInt(L"DATA", L"hozon", 7), 7u);
    EXPECT_EQ(GetProfileString(L"DATA", L"Quality", L"def"), L"def");
    // A missing value returns the default -1 as its UINT bit pattern.
    EXPECT_EQ(GetProfileInt(L"DATA", L"Neg", -1), static_cast<UINT>(-1));

    std::vector<BYTE> bytes;
    const BYTE clip[] = {9, 8, 7};
    ASSERT_TRUE(WriteProfileBinary(L"DATA", L"Clip", clip, sizeof clip));
    ASSERT_TRUE(GetProfileBinary(L"DATA", L"Clip", bytes));
    EXPECT_EQ(bytes, std::vector<BYTE>(clip, clip + 3));

    // A null value deletes one name; a null key then deletes the whole section, so Quality falls
    // back to 0.
    ASSERT_TRUE(WriteProfileString(L"DATA", L"hozon", nullptr));
    EXPECT_EQ(GetProfileString(L"DATA", L"hozon", L"gone"), L"gone");
    EXPECT_EQ(GetProfileInt(L"DATA", L"Quality", 0), 85u);
    ASSERT_TRUE(WriteProfileString(L"DATA", nullptr, nullptr));
    EXPECT_EQ(GetProfileInt(L"DATA", L"Quality", 0), 0u);

    SetRegistryKey(L"Other");  // another key sees none of it
    EXPECT_EQ(GetProfileInt(L"Workspace", L"x", 5), 5u);
    // With no key set, the registry key reverts to ZELT.
    SetRegistryKey(nullptr);
    EXPECT_EQ(GetProfileRegistryKey(), L"ZELT");
}

TEST(Profile, UnreadableStoreGivesDefaults) {
    ScopedConfigDir config;
    EXPECT_FALSE(RegistryStore().IsUnreadable());  // a missing store is an empty one
    // A folder at the store's path cannot be read, so reads give defaults and writes fail.
    std::filesystem::create_directory(config.path() / "registry.txt");  // a folder, not a file
    EXPECT_TRUE(RegistryStore().IsUnreadable());
    EXPECT_EQ(GetProfileInt(L"DATA", L"Quality", 77), 77u);
    EXPECT_FALSE(WriteProfileInt(L"DATA", L"Quality", 1));
}

// A store too large to read is neither read nor written over, which would keep one change only.
TEST(Profile, AStoreTooLargeToReadStaysAsItWas) {
    ScopedConfigDir config;
    const auto path = config.path() / "registry.txt";
    std::string text =
        "[HKEY_CURRENT_USER\\Software\\ZELT\\TALVERN\\DATA]\nquality=dword:00000005\n";
    // Padding with ';' makes the file one byte over the limit while its first lines stay a valid
    // value.
    text.resize(talvern::settings::kMaxSettingsFileBytes + 1, ';');
    ASSERT_TRUE(WriteFileBytes(path, text));
    EXPECT_TRUE(RegistryStore().IsUnreadable());
    // quality=5 sits in the file under the default key's DATA section, so getting 77 shows the
    // file was not read.
    EXPECT_EQ(GetProfileInt(L"DATA", L"Quality", 77), 77u);
    EXPECT_FALSE(WriteProfileInt(L"DATA", L"Quality", 1));
    // Compared with == inside EXPECT_TRUE, so a failure does not print the oversized text.
    EXPECT_TRUE(ReadFileBytes(path) == text);
    const std::wstring ini = Utf8ToWide((config.path() / "big.ini").string());
    ASSERT_TRUE(WriteFileBytes(config.path() / "big.ini", text));
    // The INI writer holds to the same size limit.
    EXPECT_FALSE(WritePrivateProfileStringW(L"SAVE", L"RegPos", L"x", ini.c_str()));
    EXPECT_TRUE(ReadFileBytes(config.path() / "big.ini") == text);
}

TEST(Profile, AStoreThatIsAFifoIsNeverWaitedOn) {
    ScopedConfigDir config;
    const auto fifo = config.path() / "registry.txt";
    ASSERT_TRUE(talvern::test::MakeFifo(fifo));
    UINT read = 0;
    BOOL written = TRUE;
    // A FIFO at the store path must neither block the read nor be written to; the read gives the
    // default and the write fails.
    EXPECT_TRUE(talvern::test::FinishesWithin(std::chrono::seconds(2), fifo, [&] {
        read = GetProfileInt(L"DATA", L"Quality", 77);
        written = WriteProfileInt(L"DATA", L"Quality", 1);
    }));
    EXPECT_EQ(read, 77u);
    EXPECT_FALSE(written);
}
