# SPDX-License-Identifier: MIT
# The source of sample-executable: the 64-byte header of an ELF64 little-endian
# x86-64 executable, and nothing after it. Rebuilt, byte for byte, with
#   as sample-executable.S -o sample.o && objcopy -O binary -j .data sample.o sample-executable
    .data
    .byte 0x7f, 'E', 'L', 'F'   # magic
    .byte 2, 1, 1, 0            # 64-bit, little-endian, version 1, System V ABI
    .zero 8                     # padding
    .short 2                    # e_type: an executable
    .short 62                   # e_machine: x86-64
    .long 1                     # e_version
    .quad 0x401000              # e_entry
    .quad 64                    # e_phoff
    .quad 0                     # e_shoff
    .long 0                     # e_flags
    .short 64                   # e_ehsize
    .short 56                   # e_phentsize
    .short 0                    # e_phnum
    .short 64                   # e_shentsize
    .short 0                    # e_shnum
    .short 0                    # e_shstrndx
