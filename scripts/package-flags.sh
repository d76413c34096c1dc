# Sourced by scripts/test.sh and scripts/check-package.sh: the CMake arguments
# of a build as Debian builds a package, in the array package_cmake_args.
# Debian's flags alone, all hardening included: build type None, as Debian's
# CMake helper sets it, so that CMake adds no optimisation flags of its own.
# The package's programs are stripped and no debug-symbol package is made, so
# Debian's -g would only cost build time: it is left out.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
package_cxx_flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
package_cxx_flags=$(printf '%s\n' "$package_cxx_flags" | sed -E 's/(^| )-g( |$)/ /g; s/  +/ /g; s/^ //; s/ $//')
package_ld_flags=$(dpkg-buildflags --get LDFLAGS)
package_cmake_args=(-DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$package_cxx_flags"
                    "-DCMAKE_EXE_LINKER_FLAGS=$package_ld_flags")
