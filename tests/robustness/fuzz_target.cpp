// libFuzzer entry: every input is one decoded call, checked against the header.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbelin_robustness::runInput(data, size);
    return 0;
}
