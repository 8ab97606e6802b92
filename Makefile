# The commands. CMake does the work; README.md explains them.

MAKEFLAGS += --no-print-directory
.NOTPARALLEL:
.PHONY: run test image bench lint clean

# Not every shell expands the ~/ in NAME=~/file. The mark keeps this to the start of the value.
home := $(shell bash -c 'echo ~')
mark := <start of the value>
expand_home = $(subst $(mark),,$(subst $(mark)~/,$(home)/,$(mark)$(1)))

# Paths reach the scripts through the environment, so that any character may stand in them.
define pass_unexpanded
override $(1) := $$(call expand_home,$$(value $(1)))
export $(1)
endef
$(foreach name,KERNEL KERNEL_BSS_SIZE OUT LIBFDT_DIR XZ_EMBEDDED_DIR UEFI_FIRMWARE BENCH_MATERIAL,\
    $(eval $(call pass_unexpanded,$(name))))

run:
	@scripts/setup.sh image run
	@scripts/build.sh arm demo_image
	@scripts/run.sh build/arm/demo.img

test:
	@scripts/setup.sh image run test
	@scripts/build.sh arm
	@scripts/build.sh host
	@ctest --preset host --parallel "$$(nproc)"

image:
	@scripts/setup.sh image
	@scripts/build.sh arm boot_program
	@image/pack.sh build/arm/program "$$KERNEL" "$$KERNEL_BSS_SIZE" "$$OUT"

bench:
	@scripts/setup.sh image run bench
	@scripts/build.sh arm
	@bench/bench.sh build/arm

lint:
	@scripts/setup.sh image run test lint
	@scripts/build.sh arm boot_program
	@scripts/build.sh host runtime
	@scripts/lint.sh

clean:
	rm -rf build/arm build/host
