// The HUD picture builtins (slots 104..111): show, hide, move and change a tagged picture on the
// clients' screens, for all clients or for one.
#include "server/pr_builtins.h"

#include "core/message.h"
#include "net/protocol.h"
#include "server/vm/builtins.h"

namespace {

// Coordinates shifted by this much tell the client to place the picture from the far edge or
// the centre of that axis.
constexpr int kAnchorShift = 8000;

// The anchor moves a coordinate into the range that tells the client to place it from an edge
// or the centre.
void AnchoredPosition(int anchor, int& x, int& y) {
    if (anchor == 4 || anchor == 7 || anchor == 8) y += kAnchorShift;
    if (anchor == 4 || anchor == 5 || anchor == 6) x += kAnchorShift;
}

void HudShow(sizebuf& m, int p) {
    const int anchor = PF_IntParm(p + 4);
    int x = PF_IntParm(p + 2), y = PF_IntParm(p + 3);
    AnchoredPosition(anchor, x, y);
    MSG_PutByte(m, Svc::UpdateLmp);
    MSG_PutByte(m, anchor);
    MSG_PutString(m, PR_ParmString(p));
    MSG_PutString(m, PR_ParmString(p + 1));
    MSG_PutShort(m, x);
    MSG_PutShort(m, y);
}

void HudHide(sizebuf& m, int p) {
    MSG_PutByte(m, Svc::HideLmp);
    MSG_PutString(m, PR_ParmString(p));
}

void HudMove(sizebuf& m, int p) {
    const int anchor = PF_IntParm(p + 3);
    int x = PF_IntParm(p + 1), y = PF_IntParm(p + 2);
    AnchoredPosition(anchor, x, y);
    MSG_PutByte(m, Svc::PlaceLmp);
    MSG_PutString(m, PR_ParmString(p));
    MSG_PutByte(m, anchor);
    MSG_PutShort(m, x);
    MSG_PutShort(m, y);
}

void HudUpdate(sizebuf& m, int p) {
    MSG_PutByte(m, Svc::ChangeLmpPicture);
    MSG_PutString(m, PR_ParmString(p));
    MSG_PutString(m, PR_ParmString(p + 1));
}

// A HUD message to all (client_parm < 0) or to the client of that parameter.
template <void (*Build)(sizebuf&, int)>
void HudMessage(int client_parm) {
    if (!PF_DatagramHasRoom()) return;
    pf_message message;
    Build(message.buffer, 0);
    if (client_parm < 0)
        PF_ToDatagram(message);
    else
        PF_ToClient(PF_ClientParm(client_parm, "WriteDest: not a client"), message);
}

void PF_showpic() {
    HudMessage<HudShow>(-1);
}
void PF_hidepic() {
    HudMessage<HudHide>(-1);
}
void PF_movepic() {
    HudMessage<HudMove>(-1);
}
void PF_changepic() {
    HudMessage<HudUpdate>(-1);
}
void PF_showpic_client() {
    HudMessage<HudShow>(5);
}
void PF_hidepic_client() {
    HudMessage<HudHide>(1);
}
void PF_movepic_client() {
    HudMessage<HudMove>(4);
}
void PF_changepic_client() {
    HudMessage<HudUpdate>(2);
}

const builtin_row kHudRows[] = {
    {104, "showpic", PF_showpic},           {105, "hidepic", PF_hidepic},
    {106, "movepic", PF_movepic},           {107, "changepic", PF_changepic},
    {108, "showpicent", PF_showpic_client}, {109, "hidepicent", PF_hidepic_client},
    {110, "movepicent", PF_movepic_client}, {111, "changepicent", PF_changepic_client},
};

}  // namespace

void PR_RegisterHudBuiltins() {
    PR_RegisterBuiltins(kHudRows);
}
