# Run by CPack after it has staged the files of a package and before it packs
# them (CPACK_PRE_BUILD_SCRIPTS): every package holds the permissions of a
# umask of 022, whatever the builder's, as CPack makes the folders above the
# installed files with the builder's umask: folders and programs 755, every
# other file 644.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
