#pragma once
// An input stream over bytes already in memory (a DICOM file the archive
// handed over), seekable as a file stream is, without copying them.
#include <istream>
#include <streambuf>
#include <string>

namespace orbelin_gate {

class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(const std::string& bytes) {
        char* begin = const_cast<char*>(bytes.data());  // only ever read
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback()
                                                                                           : egptr() - eback();
        const off_type to = base + off;
        if (to < 0 || to > egptr() - eback()) return pos_type(off_type(-1));
        setg(eback(), eback() + to, egptr());
        return pos_type(to);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

class MemoryStream : public std::istream {
public:
    explicit MemoryStream(const std::string& bytes) : std::istream(nullptr), buffer_(bytes) { rdbuf(&buffer_); }

private:
    MemoryBuffer buffer_;
};

}  // namespace orbelin_gate
