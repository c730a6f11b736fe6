// Arbitrary bytes into everything that reads text from outside: the reply envelope (and, for a
// success, the data text into the land records, as the main scene does), the three record
// parsers, the profile reader and zlib decompression.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/backend/BaseApi.h"
#include "core/records/FruitingRecoveryInfo.h"
#include "core/records/LandDataInfo.h"
#include "core/records/ParcelDataInfo.h"
#include "core/services/UserInfo.h"
#include "core/util/StringHelper.h"
#include "engine/base/Log.h"

namespace {

class EnvelopeProbe : public BaseApi {};

// Decompressing a few kilobytes is enough to reach every inflate state; longer inputs only
// make each run slower (inflate can expand a thousandfold).
constexpr size_t kMaxCompressedBytes = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::setLogEnabled(false);
  const std::string text(reinterpret_cast<const char*>(data), size);

  EnvelopeProbe envelope;
  size_t consumed = 0;
  envelope.setCallback(
      nullptr,
      [&consumed](const char* dataText) {
        LandDataInfo land;
        if (land.parseJson(dataText) == 0) consumed += land.landList.size();
      },
      [&consumed](int code, const char* message) { consumed += static_cast<size_t>(code) + (message ? 1 : 0); });
  envelope.onResponded(text);

  LandDataInfo land;
  land.parseJson(text);
  ParcelDataInfo parcel;
  parcel.parseJson(text);
  FruitingRecoveryInfo recovery;
  recovery.parseJson(text);
  consumed += FruitingRecoveryInfo::parseVectorForJson(text.c_str()).size();
  if (auto profile = parseUserInfo(text)) consumed += userInfoToJson(*profile).size();

  try {
    consumed += StringHelper::decompress_string(text.substr(0, kMaxCompressedBytes)).size();
  } catch (const std::runtime_error&) {
  }
  return consumed == SIZE_MAX ? 1 : 0;
}
