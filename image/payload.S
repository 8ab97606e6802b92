@ The packed kernel and its decoded size, neither of them aligned. Assembled by link.sh.

        .section .payload, "a"
        .global payload_start, kernel_payload, unpacked_size_word, payload_end

payload_start:
kernel_payload:
        .incbin "kernel.xz"
unpacked_size_word:
        .4byte  UNPACKED_SIZE
payload_end:
