// The sample calls once each, for a run under valgrind's memcheck: every way
// through the library, its refusals and failures included, must leave no
// invalid access, no use of uninitialised memory and no leak.
#include "sample_calls.h"

#include <cstdio>
#include <cstdlib>

int main() {
    using namespace orbelin_robustness;
    int unexpected = 0;
    for (const SampleCall& call : sampleCalls()) {
        if (!asExpected(call, runSample(call))) {
            std::fprintf(stderr, "%s did not take its way through the library\n", call.name.c_str());
            ++unexpected;
        }
    }
    return unexpected == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
