# Proves that the linked image runs at any address. A link at a fixed address resolves absolute
# references without a word, so they are looked for here, among the relocations that it applied.
#
# Input: the image's symbols (nm -n), then its relocations (readelf -rW).
# Addresses are compared as texts of eight hexadecimal digits.

function within(place, first, end) {
    return place "" >= address[first] "" && place "" < address[end] ""
}

function refuse(what, advice,    i, owner) {
    for (i = 1; i <= symbols && address_of[i] "" <= $1 ""; i++)
        owner = name_of[i]
    printf "error: %s %s (%s, at 0x%s): %s\n", owner, what, $5, $1, advice > "/dev/stderr"
    failed = 1
}

FNR == NR {
    address[$3] = $1
    if ($2 == "A" || $2 == "a") {
        is_number[$3] = 1
    } else if ($2 ~ /^[TtRrDd]$/ && $3 !~ /^(unpacker|text)_(start|end)$/) {
        address_of[++symbols] = $1
        name_of[symbols] = $3
    }
    next
}

/^Relocation section/ { is_loaded = $3 !~ /debug/ }
!is_loaded || $3 !~ /^R_ARM_/ { next }

{
    checked++
    is_rebased = within($1, "unpacker_start", "unpacker_end")
}

$3 ~ /^R_ARM_(GOT|BASE_PREL)/ {
    if (!is_rebased)
        refuse("uses the GOT but may run before it is rebased", "declare the target hidden")
    next
}

$3 ~ /^R_ARM_(CALL|JUMP24|PC24|PLT32|REL32|V4BX)$/ {
    is_the_one_call = $5 == "unpack_kernel" && within($1, "fixup_and_unpack", "link_time_words")
    if (!is_rebased && !is_the_one_call && within($4, "unpacker_start", "unpacker_end"))
        refuse("calls the unpacker but may run before the GOT is rebased", "move one of them")
    next
}

# The headers hold file offsets, and the start-up code rebases its own words.
within($1, "boot_image_header", "text_start") { next }
within($1, "extension_table", "extension_table_end") { next }
within($1, "link_time_words", "link_time_words_end") { next }

!is_number[$5] {
    refuse("holds an absolute address", "compute it at run time")
}

END {
    if (!checked)
        print "error: no relocations to check: link with --emit-relocs" > "/dev/stderr"
    exit failed || !checked
}
