// The saved-products file: whatever the reader accepts, our writer writes back to a file that
// reads to the same list.
#include "FuzzSupport.h"
#include "content/BinaryFormatterUtlitity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    Result<SavedProduct> read = BinaryFormatterUtlitity::Decode(fuzzing::AsText(data, size));
    if (!read) {
        if (read.ErrorText().empty()) fuzzing::Violated("refused without a reason");
        return 0;
    }
    std::string written = BinaryFormatterUtlitity::Encode(*read);
    Result<SavedProduct> again = BinaryFormatterUtlitity::Decode(written);
    if (!again) fuzzing::Violated("our own file was refused: " + again.ErrorText());
    if (!(*again == *read)) fuzzing::Violated("the list changed on a write and read back");
    return 0;
}
