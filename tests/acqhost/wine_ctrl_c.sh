#!/bin/sh
# acqhost.exe under Wine stopped by Ctrl-C: Wine hands a SIGINT to the
# program as the console's Ctrl-C event. The run starts in WORK; once its
# errors hold WAIT_FOR it gets the SIGINT, and then it must end with EXIT,
# say SENTENCE and leave exactly FILES (space-separated, sorted; "-" for
# none), every PNG of them whole. FIRST, when set, holds the arguments of a
# run made before (the earlier files a stopped run must leave as they were).
# usage: wine_ctrl_c.sh WINE_RUN WORK WAIT_FOR EXIT SENTENCE FILES ACQHOST [ARGUMENTS...]
wine_run=$1 work=$2 wait_for=$3 expected_exit=$4 sentence=$5 files=$6
shift 6
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
if [ -n "$FIRST" ]; then
    # shellcheck disable=SC2086 # FIRST is a list of words
    "$wine_run" "$1" $FIRST >/dev/null 2>&1 || { echo "the first run failed: $FIRST"; exit 1; }
    find . -type f ! -name .before -exec md5sum {} + | sort >.before
fi

"$wine_run" "$@" >.out 2>.err &
pid=$!
# Waits for the line, not for a time: up to two minutes for a slow Wine.
tries=0
until grep -qF -- "$wait_for" .err; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "acqhost ended before \"$wait_for\":"; cat .out .err; exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 1200 ]; then
        echo "no \"$wait_for\" within two minutes:"; cat .out .err; kill -9 "$pid"; exit 1
    fi
    sleep 0.1
done
kill -INT "$pid"
wait "$pid"
rc=$?
if [ "$rc" != "$expected_exit" ]; then
    echo "exit $rc, expected $expected_exit:"; cat .out .err; exit 1
fi
if ! cat .out .err | grep -qF -- "$sentence"; then
    echo "expected \"$sentence\" in:"; cat .out .err; exit 1
fi
left=$(find . -type f ! -name .out ! -name .err ! -name .before | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')
[ "$files" = "-" ] && files=""
case "$files" in
    *'*'*) # a pattern: every file must match it
        for f in $left; do
            case "$f" in $files) ;; *) echo "unexpected file $f"; exit 1 ;; esac
        done
        [ -n "$left" ] || { echo "no file was kept"; exit 1; }
        # The sentence counts them: frames 0 to N - 1.
        count=$(echo "$left" | wc -w)
        if ! grep -qF -- "frames 0 to $((count - 1)) " .err && ! { [ "$count" = 1 ] && grep -qF "frame 0 (" .err; }; then
            echo "$count files, but the errors say:"; cat .err; exit 1
        fi ;;
    *) if [ "$left" != "$files" ]; then echo "files \"$left\", expected \"$files\""; exit 1; fi ;;
esac
for f in $left; do
    case "$f" in *.part*) echo "a temporary file is left: $f"; exit 1 ;; esac
    # A whole PNG ends with its IEND chunk.
    end=$(tail -c 8 "$f" | od -An -tx1 | tr -d ' \n')
    if [ "$end" != "49454e44ae426082" ]; then echo "$f is not whole"; exit 1; fi
done
if [ -n "$FIRST" ]; then
    find . -type f ! -name .out ! -name .err ! -name .before ! -name .after -exec md5sum {} + |
        sort >.after
    if ! cmp -s .before .after; then echo "the earlier files changed:"; diff .before .after; exit 1; fi
fi
echo "ok: exit $rc, $(echo "$left" | wc -w) file(s)"
