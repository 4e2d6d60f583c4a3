#!/usr/bin/env bash
# vector_objects_test.sh OBJDUMP "NAME;NAME..." OBJECTS...
# Fails when an object compiled from one of the named sources (file names of
# the vector kernels) holds a code section of its own name (.text$...), that
# is a function the linker may take for another object's copy of it.
set -u
objdump=$1 names=$2
shift 2
fail=0 checked=0
for list in "$@"; do
  IFS=';' read -r -a objects <<<"$list"
  for obj in "${objects[@]}"; do
    name=$(basename "$obj")
    name=${name%.obj}
    name=${name%.o}
    case ";$names;" in *";$name;"*) ;; *) continue ;; esac
    checked=$((checked + 1))
    shared=$("$objdump" -h "$obj" | awk '$2 ~ /^\.text\$/ { print $2 }')
    if [ -n "$shared" ]; then
      echo "$obj: code the linker may share with other objects:"
      echo "$shared" | sed 's/^/  /'
      fail=1
    fi
  done
done
# Every named source was found among the objects.
wanted=$(tr ';' '\n' <<<"$names" | grep -c .)
if [ "$checked" -ne "$wanted" ]; then
  echo "checked $checked objects of $wanted vector sources ($names)"
  fail=1
fi
[ "$fail" = 0 ] && echo "$checked vector objects hold no shared code"
exit "$fail"
