// Writes the AVIF seeds into the folder given (fuzz/corpus-avif): a short lossless sequence with
// alpha, a still picture, and the sequence cut in its last frame. Built beside the tests, run by
// hand when the seeds change.
#include "avif_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_avif_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<testavif::Frame> frames;
    for (int k = 0; k < 3; ++k) {
        std::vector<testavif::Argb> pixels;
        for (int i = 0; i < 16 * 8; ++i)
            pixels.push_back(k == 1 && i % 16 >= 8
                                 ? 0x800000ffu
                                 : 0xff000000u | std::uint32_t(0x405070 * (k + 1)));
        frames.push_back({pixels, std::uint64_t(k + 1)});
    }
    const std::vector<std::uint8_t> sequence = testavif::encode(16, 8, frames, 30);
    const std::vector<std::uint8_t> still = testavif::encode(16, 8, {frames[1]}, 1, true);
    if (sequence.empty() || still.empty())
        return 1;
    const std::vector<std::uint8_t> cut(sequence.begin(), sequence.end() - 20);
    return write(folder + "/sequence-with-alpha.avif", sequence) &&
                   write(folder + "/still.avif", still) &&
                   write(folder + "/cut-in-last-frame.avif", cut)
               ? 0
               : 1;
}
