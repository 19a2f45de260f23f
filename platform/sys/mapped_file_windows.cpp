// Windows: no mapping yet; callers read the file instead (Map() says so).
#include "platform/sys/mapped_file.h"

namespace zoetrel {

MappedFile::~MappedFile() = default;

bool MappedFile::Map(const RegularFile& file) {
    (void)file;
    return false;
}

bool MappedFile::Changed() const {
    return false;
}

} // namespace zoetrel
