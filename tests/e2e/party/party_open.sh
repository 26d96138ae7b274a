# The party opened with P in the player's window: GUESTS and HOST get the
# two links it prints, each checked for its shape. Sourced by the party's
# end-to-end scripts, after lib.sh.
party_open_links() {
    e2e_keys p
    local i
    for i in $(seq 50); do
        [ "$(wc -l <"$E2E_WORK/app.stdout")" -ge 2 ] && break
        sleep 0.1
    done
    GUESTS=$(sed -n 1p "$E2E_WORK/app.stdout")
    HOST=$(sed -n 2p "$E2E_WORK/app.stdout")
    [[ $GUESTS =~ ^http://127\.0\.0\.1:80[89][0-9]/$ ]] || e2e_fail "no guests' address: '$GUESTS'"
    [[ $HOST =~ ^${GUESTS}host\?k=[0-9a-f]{32}$ ]] || e2e_fail "no host link: '$HOST'"
}
