// A whole file's bytes: mapped where the system allows, read into memory otherwise.
#include "platform/sys/file_bytes.h"

#include "platform/sys/large_memory.h"

namespace zoetrel {

FileBytes::~FileBytes() {
    FreeLarge(copy_, copySize_);
}

FileBytes::Status FileBytes::Open(const std::filesystem::path& path, std::uint64_t maxBytes) {
    RegularFile file = RegularFile::Open(path);
    if (!file.IsOpen()) {
        problem_ = file.Problem();
        error_ = file.ErrorNumber();
        return Status::cannotRead;
    }
    if (file.Size() > maxBytes)
        return Status::tooLarge;
    if (mapped_.Map(file)) {
        bytes_ = mapped_.Bytes();
        return Status::ok;
    }
    // Large pages: reading a big file then costs a copy, hardly any page faults.
    copySize_ = std::size_t(file.Size());
    copy_ = static_cast<std::uint8_t*>(AllocateLarge(copySize_));
    if (copy_ == nullptr && copySize_ > 0)
        return Status::noMemory;
    if (!file.ReadAll(copy_)) {
        problem_ = file.Problem();
        error_ = file.ErrorNumber();
        return Status::cannotRead;
    }
    bytes_ = {copy_, copySize_};
    return Status::ok;
}

} // namespace zoetrel
