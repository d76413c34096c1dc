# Sourced by the Wine scripts: starts the Linux vpdiag-sim on a pseudo-
# terminal of its own and puts that behind one of the prefix's COM links.
#   start_sim SIM OUT LINK [VPDIAG_SIM_ARGS...]
# Sets sim_pid and pty; ends the caller if the unit gives no pseudo-terminal.
start_sim() {
  local sim=$1 out=$2 link=$3
  shift 3
  "$sim" "$@" >"$out" 2>&1 </dev/null &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q '^Simulated control unit on ' "$out" && break
    sleep 0.05
  done
  pty=$(sed -n 's/^Simulated control unit on //p' "$out" | head -1)
  [ -n "$pty" ] || { echo "vpdiag-sim did not start" >&2; cat "$out" >&2; exit 1; }
  ln -sfn "$pty" "$link"
}
