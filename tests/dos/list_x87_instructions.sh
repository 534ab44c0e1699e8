#!/bin/sh
# Lists the x87 (maths coprocessor) instructions in the code of a DOS
# program's ELF image, disassembled as 16-bit code:
#
#   list_x87_instructions.sh OBJDUMP FILE
#
# Exit code 0 when there is none, 1 when there is one or more (each printed
# as objdump shows it), 2 when the file cannot be disassembled or has no code.
# A 386SX or 486SX without a coprocessor hangs or faults on the first one.
set -u
if [ $# -ne 2 ]; then
    echo "usage: $0 OBJDUMP FILE" >&2
    exit 2
fi
listing=$("$1" -d -m i8086 "$2") || {
    echo "$0: $1 cannot disassemble $2" >&2
    exit 2
}
# An instruction line is "address:<TAB>bytes<TAB>mnemonic operands"; long
# instructions go on in lines without the third field. Prefixes that objdump
# writes as words of their own come before the mnemonic. Every x87 mnemonic
# starts with f (fld, fstp, fsin, fninit, fwait ...), and no other does once
# the segment prefixes fs and gs are set aside.
printf '%s\n' "$listing" | awk -F '\t' '
    NF >= 3 {
        ++instructions
        n = split($3, word, " ")
        k = 1
        while (k < n && word[k] ~ /^(cs|ds|es|fs|gs|ss|rep|repz|repnz|repe|repne|lock|data16|data32|addr16|addr32|bnd|notrack)$/) ++k
        if (word[k] ~ /^f/) { print; ++found }
    }
    END {
        if (instructions == 0) { print "no instructions disassembled" > "/dev/stderr"; exit 2 }
        exit found ? 1 : 0
    }'
