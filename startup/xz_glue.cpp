#include "startup/xz_glue.h"

#include <xz.h>

#include "runtime/unaligned.h"

namespace {

const char* describe(xz_ret failure) {
    switch (failure) {
    case XZ_MEM_ERROR:
        return "XZ decompressor ran out of memory";
    case XZ_FORMAT_ERROR:
        return "Input is not in the XZ format (wrong magic bytes)";
    case XZ_OPTIONS_ERROR:
        return "Input was encoded with settings that are not supported by this XZ decoder";
    case XZ_DATA_ERROR:
    case XZ_BUF_ERROR:
        return "XZ-compressed data is corrupt";
    default:
        return "Bug in the XZ decompressor";
    }
}

xz_ret decode(xz_buf buffers) {
    xz_crc32_init();
    xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
    if (decoder == nullptr) {
        return XZ_MEM_ERROR;
    }
    const xz_ret result = xz_dec_run(decoder, &buffers);
    xz_dec_end(decoder);
    return result == XZ_STREAM_END && buffers.out_pos != buffers.out_size ? XZ_DATA_ERROR : result;
}

}  // namespace

int decompress_xz_buffer(const uint8_t* input, size_t input_length, uint8_t* output,
                         error_routine error) {
    const xz_ret result = decode({
        .in = input,
        .in_pos = 0,
        .in_size = input_length,
        .out = output,
        .out_pos = 0,
        .out_size = load_le32(input + input_length - sizeof(uint32_t)),
    });
    if (result != XZ_STREAM_END) {
        error(describe(result));
        return -1;
    }
    return 0;
}
