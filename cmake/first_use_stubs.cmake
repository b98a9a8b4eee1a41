# Writes the assembly for one shared library that a program loads the first time
# it calls into it (see kv3_link_on_first_use in kv3.cmake and
# platform/os/first_use_library.h): an entry of the program's own for every
# function the library exports, which jumps through one table; each table slot
# starts at a resolver that loads the library, fills the whole table and goes on
# into the function called, its arguments untouched.
#
# The assembly is written as one file-scope block of a C++ source, so the build
# needs no assembler language of its own.
#
# cmake -DNM=<nm> -DOBJDUMP=<objdump> -DLIBRARY=<file> -DID=<identifier> -DOUT=<file.cpp> -P first_use_stubs.cmake

foreach(_input NM OBJDUMP LIBRARY ID OUT)
  if(NOT DEFINED ${_input} OR "${${_input}}" STREQUAL "")
    message(FATAL_ERROR "first_use_stubs.cmake needs -D${_input}=")
  endif()
endforeach()

# The name the loader looks the library up by: its own soname.
execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}" OUTPUT_VARIABLE _headers RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _headers MATCHES "\n[ \t]*SONAME[ \t]+([^ \t\n]+)")
  message(FATAL_ERROR "${LIBRARY} names no soname")
endif()
set(_soname "${CMAKE_MATCH_1}")

# Its functions: text, weak and indirect symbols (a data symbol cannot be reached
# through a jump; a program that uses one keeps the library among those it
# needs at its start, which the program's test of its needed libraries shows).
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" _lines "${_symbols}")
set(_names)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^[0-9a-fA-F]+ [TWi] ([A-Za-z_][A-Za-z0-9_]*)(@.*)?$")
    list(APPEND _names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _names)
list(SORT _names)
list(LENGTH _names _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} exports no function")
endif()

set(_p "kv3_first_use_${ID}")
set(_head "// Written by cmake/first_use_stubs.cmake from ${LIBRARY}: do not edit.
__asm__(R\"kv3stubs(
        .section .rodata.${_p},\"a\",@progbits
${_p}_soname: .asciz \"${_soname}\"
")
set(_strings "")
set(_name_table "")
set(_slots "")
set(_entries "")
set(_index 0)
foreach(_name IN LISTS _names)
  string(APPEND _strings "${_p}_n${_index}: .asciz \"${_name}\"\n")
  string(APPEND _name_table "        .quad ${_p}_n${_index}\n")
  string(APPEND _slots "        .quad ${_p}_r${_index}\n")
  # The entry is hidden: the program's own calls reach it, while the library,
  # once loaded, still binds its calls of its own functions to itself.
  string(APPEND _entries "        .p2align 4
        .globl ${_name}
        .hidden ${_name}
        .type ${_name},@function
${_name}:
        jmp *${_p}_table+${_index}*8(%rip)
        .size ${_name},.-${_name}
${_p}_r${_index}:
        pushq $${_index}
        jmp ${_p}_resolve
")
  math(EXPR _index "${_index} + 1")
endforeach()

# The resolver: the slot's index is on the stack above the caller's return. It
# keeps every register that can carry an argument (and %rax, the vector count
# of a call with variable arguments), asks for the function's address and jumps
# there as the caller's own call would have.
set(_resolver "        .text
        .p2align 4
${_p}_resolve:
        .cfi_startproc
        .cfi_def_cfa_offset 16
        pushq %rdi
        .cfi_adjust_cfa_offset 8
        pushq %rsi
        .cfi_adjust_cfa_offset 8
        pushq %rdx
        .cfi_adjust_cfa_offset 8
        pushq %rcx
        .cfi_adjust_cfa_offset 8
        pushq %r8
        .cfi_adjust_cfa_offset 8
        pushq %r9
        .cfi_adjust_cfa_offset 8
        pushq %rax
        .cfi_adjust_cfa_offset 8
        subq $136, %rsp
        .cfi_adjust_cfa_offset 136
        movdqu %xmm0, 0(%rsp)
        movdqu %xmm1, 16(%rsp)
        movdqu %xmm2, 32(%rsp)
        movdqu %xmm3, 48(%rsp)
        movdqu %xmm4, 64(%rsp)
        movdqu %xmm5, 80(%rsp)
        movdqu %xmm6, 96(%rsp)
        movdqu %xmm7, 112(%rsp)
        leaq ${_p}_library(%rip), %rdi
        movq 192(%rsp), %rsi
        call kv3_first_use_resolve
        movq %rax, %r11
        movdqu 0(%rsp), %xmm0
        movdqu 16(%rsp), %xmm1
        movdqu 32(%rsp), %xmm2
        movdqu 48(%rsp), %xmm3
        movdqu 64(%rsp), %xmm4
        movdqu 80(%rsp), %xmm5
        movdqu 96(%rsp), %xmm6
        movdqu 112(%rsp), %xmm7
        addq $136, %rsp
        .cfi_adjust_cfa_offset -136
        popq %rax
        .cfi_adjust_cfa_offset -8
        popq %r9
        .cfi_adjust_cfa_offset -8
        popq %r8
        .cfi_adjust_cfa_offset -8
        popq %rcx
        .cfi_adjust_cfa_offset -8
        popq %rdx
        .cfi_adjust_cfa_offset -8
        popq %rsi
        .cfi_adjust_cfa_offset -8
        popq %rdi
        .cfi_adjust_cfa_offset -8
        addq $8, %rsp
        .cfi_adjust_cfa_offset -8
        jmp *%r11
        .cfi_endproc
")

# The library's record, as platform/os/first_use_library.h lays it out.
set(_record "        .section .data.rel.ro.${_p},\"aw\",@progbits
        .p2align 3
${_p}_names:
${_name_table}        .data
        .p2align 3
${_p}_table:
${_slots}        .section kv3_first_use,\"awR\",@progbits
        .p2align 3
${_p}_library:
        .quad ${_p}_soname
        .quad ${_p}_names
        .quad ${_p}_table
        .quad ${_count}
        .quad 0
")

file(WRITE "${OUT}.tmp" "${_head}${_strings}${_record}        .text\n${_entries}${_resolver}        .text\n)kv3stubs\");\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
