#include "gate/inputs/dicom_setup.h"

#include "gate/inputs/jpeg2000_codec.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <mutex>

namespace orbelin_gate {

void setUpDcmtk() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Every problem is reported by the tool in its own words.
        OFLog::configure(OFLogger::OFF_LOG_LEVEL);
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
        registerJpeg2000Decoder();
    });
}

}  // namespace orbelin_gate
