// zip_normalise's reading of a zip on any bytes: what it takes keeps its
// size, and normalising what it made changes nothing more.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tools/normalise_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string zip(reinterpret_cast<const char*>(data), size), fault;
    if (!tools::NormaliseZip(&zip, &fault)) {
        FUZZ_CHECK(!fault.empty());
        return 0;
    }
    FUZZ_CHECK(zip.size() == size);
    std::string again = zip;
    FUZZ_CHECK(tools::NormaliseZip(&again, &fault));
    FUZZ_CHECK(again == zip);
    return 0;
}
