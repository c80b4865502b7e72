# Exceptions of the unity build (OVIX_UNITY_BUILD). The list is complete when a
# configuration with -DOVIX_UNITY_BATCH_SIZE=0 (each target as one unit) compiles:
# then any batching of the other units compiles too.
#
# Keep both lists empty: a unit keeps its own helpers in an anonymous namespace
# under names no other unit of its target uses, a helper two units need lives once
# in a header, a macro an outside header leaks is #undef'd after the include, and a
# test unit keeps its helpers in a namespace of its own. Add an entry only for a
# unit that cannot be batched at all, with a one-line reason.
# Targets compiled unit by unit.
set(OVIX_NO_UNITY_TARGETS
)
# Units compiled alone ("target:path").
set(OVIX_NO_UNITY_SOURCES
)
