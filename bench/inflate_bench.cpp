// The three inflaters Debian 12 offers, on the same gzip files held in memory, one thread:
//     inflate_bench FILE.gz...
// zlib (streaming, 1 MiB of output at a time), ISA-L (streaming likewise) and libdeflate (whole
// file at once into a buffer the size of its ISIZE trailer: one member only, no stream). Prints
// each one's output in MB/s, three runs. How vestrel-report's inflater was chosen
// (bench/README.md, "Roam report").
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

template <class Inflate>
void Measure(const char* name, const std::vector<Bytes>& files, Inflate inflate) {
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t out = 0;
        for (const Bytes& f : files) out += inflate(f);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-10s %zu MB in %.3f s: %.0f MB/s\n", name, out / 1000000, s, out / s / 1e6);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Bytes> files;
    for (int i = 1; i < argc; ++i) files.push_back(Slurp(argv[i]));
    Bytes block(1 << 20);
    Measure("zlib", files, [&](const Bytes& f) {
        z_stream z{};
        inflateInit2(&z, 15 + 16);
        z.next_in = const_cast<unsigned char*>(f.data());
        z.avail_in = static_cast<uInt>(f.size());
        std::size_t n = 0;
        int rc = Z_OK;
        do {
            z.next_out = block.data();
            z.avail_out = static_cast<uInt>(block.size());
            rc = inflate(&z, Z_NO_FLUSH);
            n += block.size() - z.avail_out;
        } while (rc == Z_OK);
        inflateEnd(&z);
        return n;
    });
    Measure("isa-l", files, [&](const Bytes& f) {
        inflate_state s;
        isal_inflate_init(&s);
        s.crc_flag = ISAL_GZIP;
        s.next_in = const_cast<unsigned char*>(f.data());
        s.avail_in = static_cast<std::uint32_t>(f.size());
        std::size_t n = 0;
        do {
            s.next_out = block.data();
            s.avail_out = static_cast<std::uint32_t>(block.size());
            if (isal_inflate(&s) != ISAL_DECOMP_OK) break;
            n += block.size() - s.avail_out;
        } while (s.block_state != ISAL_BLOCK_FINISH);
        return n;
    });
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes whole;
    Measure("libdeflate", files, [&](const Bytes& f) {
        const std::size_t size = f[f.size() - 4] | f[f.size() - 3] << 8 | f[f.size() - 2] << 16 |
                                 static_cast<std::size_t>(f[f.size() - 1]) << 24;
        if (whole.size() < size) whole.resize(size);
        std::size_t n = 0;
        libdeflate_gzip_decompress(d, f.data(), f.size(), whole.data(), whole.size(), &n);
        return n;
    });
    libdeflate_free_decompressor(d);
    return 0;
}
