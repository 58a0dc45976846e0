#include "catalogue/StationImport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string Fixture(const std::string& name)
{
    std::ifstream input(std::string(ORVANE_SOURCE_DIR) + "/tests/catalogue/data/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << input.rdbuf();
    EXPECT_TRUE(input.good() || input.eof()) << name;
    return bytes.str();
}

// "name|url" per station, one line each: easy to read in a failure.
std::string Listed(const std::vector<TMyStation>& stations)
{
    std::string text;
    for (const TMyStation& station : stations)
        text += station.name + "|" + station.url + "\n";
    return text;
}

TEST(StationImport, RealFilesGiveTheirStationsInOrder)
{
    struct Row
    {
        const char* file;
        StationFileKind kind;
        const char* stations;
    };
    const Row rows[] = {
        {"shoutcast-listen-cr.pls", StationFileKind::Pls,
         "Jazz Lounge 24/7|http://198.51.100.7:8010/stream\n"
         "Jazz Lounge 24/7|http://198.51.100.7:8010/;stream.mp3\n"},
        {"gbk-titles.pls", StationFileKind::Pls,
         "中国之声|http://radio.example.cn:8000/news.mp3\n"
         "音乐之声|http://radio.example.cn:8000/music.mp3\n"},
        {"bom-mixed.pls", StationFileKind::Pls,
         "Café del Mar|https://stream.example.org/live.aac\n"
         "stream.example.org|http://stream.example.org:8443/hd\n"},
        {"player-export.m3u8", StationFileKind::M3u,
         "古典音乐台|http://music.example.cn/classic\n"
         "Radio Paradise (320k)|https://stream.example.com/aac-320\n"
         "203.0.113.9|http://203.0.113.9:8000/\n"},
        {"iptv-attributes.m3u", StationFileKind::M3u,
         "One FM|http://one.example.net/live.mp3\n"
         "Two FM|HTTP://Two.Example.NET:8080/two?x=1\n"},
        {"windows-unicode.m3u", StationFileKind::M3u, "北京新闻广播|http://bj.example.cn/news\n"},
        {"hls-media.m3u8", StationFileKind::M3u, ""},
        {"player-export.xspf", StationFileKind::Xspf,
         "Rock & Roll Radio|http://ice.example.org:8000/rock.ogg\n"
         "Jazz <24h>|https://ice.example.org/jazz\n"},
        {"goodvibes-stations.xml", StationFileKind::GoodvibesXml,
         "FIP|http://ice.example.fr/fip-midfi.mp3\n"
         "Home server|https://self-signed.example.net:8443/stream\n"
         "nameless.example.com|http://nameless.example.com/live\n"},
        {"radiotray-bookmarks.json", StationFileKind::RadiotrayBookmarksJson,
         "Jazz - Smooth Jazz|http://jazz.example.com/smooth.pls\n"
         "Jazz - Sonic Universe|http://jazz.example.com/sonic.pls\n"
         "Ungrouped|https://free.example.com/live\n"
         "numbers.example.com|http://numbers.example.com/\n"},
    };
    for (const Row& row : rows) {
        const std::string bytes = Fixture(row.file);
        EXPECT_EQ(DetectStationFile(row.file, bytes), row.kind) << row.file;
        // The kind is told by the contents: a file saved under another name
        // reads the same.
        EXPECT_EQ(Listed(ReadStationFile("download", bytes)), row.stations) << row.file;
    }
}

TEST(StationImport, KindComesFromContentsFirstAndTheNameSecond)
{
    struct Row
    {
        const char* name;
        const char* bytes;
        StationFileKind kind;
    };
    const Row rows[] = {
        {"list.m3u", "[playlist]\nFile1=http://a/\n", StationFileKind::Pls},
        {"list.txt", "#EXTM3U\n", StationFileKind::M3u},
        {"x", "http://a.example/\n", StationFileKind::M3u}, // a plain list of addresses
        {"x", "File1=http://a/\n", StationFileKind::Pls},    // a .pls without its header
        {"x.PLS", "", StationFileKind::Pls},
        {"http://h/get.m3u8?token=1", "", StationFileKind::M3u},
        {"x.xspf", "<?xml version='1.0'?><!-- <Stations> --><playlist/>", StationFileKind::Xspf},
        {"x", "<x:playlist xmlns:x='http://xspf.org/ns/0/'/>", StationFileKind::Xspf},
        {"x.xml", "<html><body>Not found</body></html>", StationFileKind::Unknown},
        {"x.pls", "<html><body>502 Bad Gateway</body></html>", StationFileKind::Unknown},
        {"x.json", "{\"error\": \"none\"}", StationFileKind::RadiotrayBookmarksJson},
        {"x", "[1, 2, 3]", StationFileKind::Unknown},
        {"x.mp3", "ID3\x03", StationFileKind::Unknown},
        {"", "", StationFileKind::Unknown},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DetectStationFile(row.name, row.bytes), row.kind) << row.name << " " << row.bytes;
}

TEST(StationImport, DamagedFilesGiveWhatCanBeRead)
{
    struct Row
    {
        const char* bytes;
        std::size_t stations;
    };
    const Row rows[] = {
        {"[playlist]\nFile1=http://a.example/\nFile1=http://b.example/\n", 1}, // the first of two keys
        {"[playlist]\nFile99999999999999=http://a.example/\n", 0},              // a number beyond any list
        {"#EXTM3U\nhttp://a.example/#EXT-X-TARGETDURATION\n", 1}, // only a tag line makes a media playlist
        {"#EXTM3U\n#EXTINF:-1,\"unclosed\nhttp://a.example/\n", 1},
        {"<Stations><Station><uri>http://a.example/</uri></Station><Station><ur", 1}, // cut short
        {"[{\"group\": \"x\", \"stations\": [{\"name\": \"a\", \"url\": \"http://a.example/\"}", 0}, // no JSON
        {"[{\"group\": \"x\", \"stations\": {\"url\": \"http://a.example/\"}}]", 0},
        {"[\"stations\", null, {\"stations\": [null, [], {\"url\": [\"http://a/\"]}]}]", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ReadStationFile("x", row.bytes).size(), row.stations) << row.bytes;
    // Deep nesting is refused by the bounded readers, never recursed into.
    std::string deepXml = "<Stations>";
    std::string deepJson = "[{\"stations\":";
    for (int level = 0; level < 100000; ++level) {
        deepXml += "<Station>";
        deepJson += '[';
    }
    EXPECT_TRUE(ReadStationFile("x.xml", deepXml).empty());
    EXPECT_TRUE(ReadStationFile("x.json", deepJson).empty());
    EXPECT_TRUE(ReadStationFile("x.json", deepJson + std::string(100000, ']') + "}]").empty());
    EXPECT_TRUE(ReadStationFile("x.m3u", "http://a.example/\n" + std::string(5 * 1024 * 1024, '\n')).empty());
}

TEST(StationImport, StationAddressesAndTheirReasons)
{
    struct Row
    {
        const char* url;
        bool valid;
        const char* reason; // a part of the Chinese reason, "" when valid
        const char* host;
    };
    const Row rows[] = {
        {"http://example.com/live", true, "", "example.com"},
        {"  HTTPS://Radio.Example.COM.:8443/a?b=c#d  ", true, "", "radio.example.com"},
        {"http://user:secret@host.example:8000/", true, "", "host.example"},
        {"http://[::1]:8000/stream", true, "", "::1"},
        {"http://电台.中国/直播", true, "", "电台.中国"},
        {"http://127.0.0.1:/", true, "", "127.0.0.1"},
        {"", false, "请输入", ""},
        {"example.com/live", false, "http://", ""},
        {"ftp://example.com/a.mp3", false, "http://", "example.com"},
        {"file:///home/u/a.pls", false, "http://", ""},
        {"http:///path", false, "主机名", ""},
        {"http://..:8000/", false, "主机名", ""}, // found by the import harness: a host of dots names nothing
        {"http://host:99999/", false, "端口", "host"},
        {"http://host:80a/", false, "端口", "host"},
        {"http://[::1/", false, "]", ""},
        {"http://[::1]x/", false, "端口", "::1"},
        {"http://exa mple.com/", false, "空格", ""},
        {"http://example.com/\"onclick", false, "引号", "example.com"},
        {"http://exa<mple>.com/", false, "不允许", ""},
        {"http://ex!ample.com/", false, "主机名", "ex!ample.com"},
    };
    for (const Row& row : rows) {
        std::string why = "stale";
        EXPECT_EQ(IsStationAddress(row.url, &why), row.valid) << row.url;
        if (row.valid)
            EXPECT_EQ(why, "") << row.url;
        else
            EXPECT_NE(why.find(row.reason), std::string::npos) << row.url << ": " << why;
        EXPECT_EQ(IsStationAddress(row.url, nullptr), row.valid) << row.url;
        if (row.host[0] != '\0' || row.valid) {
            EXPECT_EQ(HostOf(row.url), row.host) << row.url;
        }
    }
    EXPECT_FALSE(IsStationAddress("http://a.example/" + std::string(9000, 'x'), nullptr));
}

TEST(StationImport, WrittenM3uReadsBackTheSameList)
{
    const std::vector<TMyStation> stations = {
        {"新闻, 综合 & more", "http://news.example.cn/live", "uuid-1", false},
        {"Line\nbreak", "https://b.example/x?y=1&z=2", "", true},
        {"", "http://c.example:8000/", "", false},
        {"Not kept", "javascript:alert(1)", "", false},
    };
    const std::string text = WriteM3u(stations);
    EXPECT_EQ(text,
              "#EXTM3U\n"
              "#EXTINF:-1,新闻, 综合 & more\nhttp://news.example.cn/live\n"
              "#EXTINF:-1,Line break\nhttps://b.example/x?y=1&z=2\n"
              "#EXTINF:-1,\nhttp://c.example:8000/\n");
    EXPECT_EQ(Listed(ReadStationFile("export.m3u", text)),
              "新闻, 综合 & more|http://news.example.cn/live\n"
              "Line break|https://b.example/x?y=1&z=2\n"
              "c.example|http://c.example:8000/\n");
    EXPECT_EQ(WriteM3u({}), "#EXTM3U\n");
}

} // namespace
