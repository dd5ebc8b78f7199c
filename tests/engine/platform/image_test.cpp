/*
 * Checks that PNG files survive a save and load and that PNG and JPEG data decode, or are refused,
 * as they should be. Helpers build the input: a gradient for round trips, and bare headers that
 * declare far more pixels than their bytes hold. The failure tests walk a table and open a new log
 * capture per case, so an error count belongs to one call. Files go into the fixture's temporary
 * folder, whose listing also shows what a save left behind.
 */
#include "engine/platform/image.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/base/log.h"
#include "platform_test_util.h"
#include "sample_jpeg.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using hv::Image;
using hv::ImageLimits;

namespace {

// The span points into the string without copying it, so the string must outlive the span. Zero
// bytes inside the data are kept, as the length comes from size().
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Every pixel different, alpha from fully clear to opaque, so a swapped channel,
// a flipped row or premultiplied alpha shows.
Image gradient(int w, int h) {
  // The pixels are appended row by row, four bytes each. For 5 x 3 the last pixel (4, 2) gets 200,
  // 200, 13 and min(255, 14 * 20) = 255; in larger pictures the colour bytes wrap at 256.
  Image img{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.rgba.insert(img.rgba.end(), {uint8_t(x * 50), uint8_t(y * 100), uint8_t(7 + x + y),
                                       uint8_t(std::min(255, (x + y * w) * 20))});
  return img;
}

uint32_t crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A well-formed PNG start declaring a huge picture: signature and IHDR only.
std::string hugePngHeader(uint32_t w, uint32_t h) {
  // The literal contains zero bytes, so its length is passed; otherwise the string would end after
  // two characters. Width, height and these five bytes make the 13 declared below, and the
  // checksum covers type and data but not the length.
  std::string ihdr = "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr));
}

// SOI and a baseline frame header declaring w x h with three components.
std::string hugeJpegHeader(int w, int h) {
  // The segment length 17 is 8 fixed bytes plus 3 for each of the three components. Height comes
  // before width, high byte first: 50000 is 0xC3 0x50.
  std::string sof = {'\xFF', '\xC0', 0, 17, 8, char(h >> 8), char(h), char(w >> 8), char(w), 3};
  for (char id = 1; id <= 3; ++id) sof += {id, 0x11, 0};
  return std::string("\xFF\xD8", 2) + sof;
}

class Images : public ::testing::Test {
 protected:
  std::string savedPng(const Image& img) {
    const fs::path file = dir / "made.png";
    EXPECT_TRUE(hv::savePng(file, img));
    return hvtest::readRaw(file);
  }
  hvtest::TempDir dir;
};

TEST_F(Images, SavedPngLoadsBackExactly) {
  const Image img = gradient(5, 3);
  hv::LogCapture log;
  ASSERT_TRUE(hv::savePng(dir / "shot.png", img));
  EXPECT_EQ(hvtest::namesIn(dir.path()), std::set<std::string>{"shot.png"});

  auto loaded = hv::loadImageFile(dir / "shot.png");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width, 5);
  EXPECT_EQ(loaded->height, 3);
  EXPECT_EQ(loaded->rgba, img.rgba);
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(Images, JpegDecodesToRgba) {
  auto img = hv::decodeImage(kSampleJpeg, {}, "sample.jpg");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 24);
  EXPECT_EQ(img->height, 16);
  ASSERT_EQ(img->rgba.size(), 24u * 16u * 4u);
  // JPEG is lossy, so a byte may be off by up to 6 from the sample's one colour. ASSERT stops at
  // the first bad byte instead of reporting up to 1536 of them.
  const int want[4] = {200, 120, 40, 255};
  for (size_t i = 0; i < img->rgba.size(); ++i)
    ASSERT_LE(std::abs(img->rgba[i] - want[i % 4]), 6) << "byte " << i;
}

TEST_F(Images, BadDataIsOneErrorLineNamingTheFile) {
  // The signature and IHDR take 33 bytes, so overwriting from byte 40 on leaves a good header and
  // damages only what follows it.
  const std::string png = savedPng(gradient(40, 30));
  const std::string jpeg(reinterpret_cast<const char*>(kSampleJpeg), sizeof kSampleJpeg);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "hello, not a picture"},
      {"gif", "GIF89a\x01\x00\x01\x00"},
      {"png signature only", png.substr(0, 8)},
      {"png truncated", png.substr(0, png.size() / 2)},
      {"png with broken data", png.substr(0, 40) + std::string(png.size() - 40, '\x5a')},
      {"jpeg start only", jpeg.substr(0, 20)},
      {"jpeg frame header but no data", hugeJpegHeader(4, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::LogCapture log;
    EXPECT_FALSE(hv::decodeImage(bytesOf(c.bytes), {}, c.name));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(c.name), std::string::npos);
  }
}

TEST_F(Images, OversizeIsRejectedFromTheHeader) {
  const std::string png = savedPng(gradient(5, 3));
  const std::string jpeg(reinterpret_cast<const char*>(kSampleJpeg), sizeof kSampleJpeg);
  struct Case {
    const char* name;
    std::string bytes;
    ImageLimits limits;
    const char* dims;  // the size the error line must report
  };
  // Limits are width, height and decoded bytes: 5 * 3 * 4 - 1 = 59 is one byte less than the 5 x 3
  // picture needs.
  const Case cases[] = {
      // Decoding these would need 40 GB and 12 GB; the header alone must refuse them.
      {"huge png", hugePngHeader(100000, 100000), {}, "100000x100000"},
      {"huge jpeg", hugeJpegHeader(60000, 50000), {}, "60000x50000"},
      {"too wide", png, {4, 8192}, "5x3"},
      {"too tall", png, {8192, 2}, "5x3"},
      {"too many bytes", png, {8192, 8192, 5 * 3 * 4 - 1}, "5x3"},
      {"jpeg too tall", jpeg, {8192, 15}, "24x16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::LogCapture log;
    EXPECT_FALSE(hv::decodeImage(bytesOf(c.bytes), c.limits, c.name));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(c.dims), std::string::npos) << log.errors()[0];
  }
  // Exactly at the limits is allowed.
  EXPECT_TRUE(hv::decodeImage(bytesOf(png), {5, 3, 5 * 3 * 4}));
}

TEST_F(Images, SaveFailuresLogOnceAndWriteNothing) {
  Image mismatched = gradient(4, 4);
  mismatched.rgba.pop_back();
  struct Case {
    const char* name;
    Image image;
    fs::path file;
  };
  const Case cases[] = {
      {"pixels do not match the size", mismatched, dir / "a.png"},
      {"empty image", Image{}, dir / "b.png"},
      {"folder missing", gradient(2, 2), dir / "missing" / "c.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::LogCapture log;
    EXPECT_FALSE(hv::savePng(c.file, c.image));
    EXPECT_EQ(log.errors().size(), 1u);
  }
  // Folders are listed too, so this also shows that the missing folder was not created.
  EXPECT_TRUE(hvtest::namesIn(dir.path()).empty());
}

}  // namespace
