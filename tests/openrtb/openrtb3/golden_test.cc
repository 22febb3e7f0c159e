// A request that holds every member of the model, in declaration order: decoded and written back, it must come
// out as it went in. Site and app stand side by side only to cover both; the entry test would refuse them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "json/decode.h"
#include "json/encode.h"
#include "json/raw_json.h"
#include "openrtb/openrtb3/request.h"

namespace {

std::string ReadTestData(const std::string& name) {
  const char* source_dir = std::getenv("QV_SOURCE_DIR");
  std::ifstream in(std::string(source_dir ? source_dir : ".") + "/tests/openrtb/openrtb3/testdata/" + name);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(GoldenTest, RichRequestWrittenBackAsItCame) {
  std::string input = ReadTestData("rich_request.json");
  ASSERT_FALSE(input.empty());
  std::string compact;
  ASSERT_EQ(qvjson::Encode(qvjson::RawJson(input), compact), qvjson::EncodeStatus::kOk);

  openrtb3::Request request;
  auto result = qvjson::Decode(input, request);
  ASSERT_TRUE(result.ok()) << qvjson::DescribeDecodeResult(result);
  std::string out;
  ASSERT_EQ(qvjson::Encode(request, out), qvjson::EncodeStatus::kOk);
  EXPECT_EQ(out, compact);

  // Members of the same key in different records land in their own record.
  EXPECT_EQ(request.Context.Device->Type, 2);
  EXPECT_EQ(request.Context.Device->DeviceType, 4);
  EXPECT_EQ(request.Context.App->Inventory.Content->Context, 1);
  EXPECT_EQ(request.Item[0].Spec->Placement->Audio->Playmethod, 1);
}

}  // namespace
