/* xdndsource X Y FILE...: drops files on the X window at root position (X, Y) the way a Linux file
 * manager does, through the X drag-and-drop protocol (XDND, version 5), offering text/uri-list
 * with the copy action. No pointer is moved: the protocol's messages are sent directly.
 * Prints "target WINDOW", "status accept=A action=NAME" for each answer to a position,
 * "finished accept=A action=NAME" when the target is done; exits with 0 after the finish,
 * 1 when no XDND-aware window is there or the target did not answer in time, 2 on usage. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>

/* The program builds the URI list, finds the target window, takes ownership of the XDND selection
   and sends enter and position messages. From then on the event loop in main drives everything:
   selection requests are answered from the list, the first status decides between drop and leave,
   and a finished message after the drop ends the run. The display and atoms are shared by all
   helpers, so main must open the one and intern the others before calling FindTarget, Send or
   AnswerSelection. */
static Display* display;
static Atom xdndAware, xdndSelection, xdndEnter, xdndPosition, xdndStatus, xdndDrop, xdndFinished, xdndLeave,
    actionCopy, uriList;

static double Now(void) {
    struct timeval t;
    gettimeofday(&t, NULL);
    return t.tv_sec + t.tv_usec / 1e6;
}

/* The deepest window at (x, y) that carries XdndAware, or None. */
static Window FindTarget(int x, int y) {
    Window root = DefaultRootWindow(display), at = root, found = None;
    /* Each round goes one level down, to the child of "at" that contains the point, and ends where
       there is none. The walk continues below an aware window, so a deeper aware one replaces it
       in "found". */
    for (;;) {
        Window child = None;
        int cx, cy;
        if (!XTranslateCoordinates(display, root, at, x, y, &cx, &cy, &child) || child == None) break;
        Atom type;
        int format;
        unsigned long count, rest;
        unsigned char* data = NULL;
        /* The call also returns Success when the property is missing; only a type other than None
           shows that the window has it. */
        if (XGetWindowProperty(display, child, xdndAware, 0, 1, False, AnyPropertyType, &type, &format,
                               &count, &rest, &data) == Success &&
            type != None)
            found = child;
        if (data) XFree(data);
        at = child;
    }
    return found;
}

/* With an empty event mask the server delivers the event to the client that created the target
   window, whatever events that client has selected. */
static void Send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
}

static void AnswerSelection(XSelectionRequestEvent* r, const char* uris) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r->requestor;
    reply.xselection.selection = r->selection;
    reply.xselection.target = r->target;
    reply.xselection.time = r->time;
    /* None tells the requestor that the conversion was refused. It stays so for any other
       selection or target type, and the reply is sent all the same so that the requestor is not
       left waiting. */
    reply.xselection.property = None;
    if (r->selection == xdndSelection && r->target == uriList) {
        /* Old clients may pass None as the property; the convention is then to use the target atom
           as its name. */
        Atom property = r->property != None ? r->property : r->target;
        /* The data must be in place before the notify goes out, because the requestor reads the
           property on receiving it. */
        XChangeProperty(display, r->requestor, property, uriList, 8, PropModeReplace,
                        (const unsigned char*)uris, (int)strlen(uris));
        reply.xselection.property = property;
    }
    XSendEvent(display, r->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

/* file:// URI of a path, with everything but unreserved characters and '/' percent-encoded. */
static void AppendUri(char* out, size_t size, const char* path) {
    size_t n = strlen(out);
    n += snprintf(out + n, size - n, "file://");
    /* The margin of 4 leaves room for one escape of three characters and its terminator. The bytes
       are read as unsigned so that those above 0x7F print as two hex digits. */
    for (const unsigned char* c = (const unsigned char*)path; *c && n + 4 < size; ++c) {
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
            strchr("/-_.~", *c))
            out[n++] = (char)*c;
        else
            n += snprintf(out + n, size - n, "%%%02X", *c);
    }
    n += snprintf(out + n, size - n, "\r\n");
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: xdndsource X Y FILE...\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    static char uris[16384];
    uris[0] = 0;
    for (int i = 3; i < argc; ++i)
        AppendUri(uris, sizeof uris, argv[i]);
    if (!(display = XOpenDisplay(NULL))) {
        fprintf(stderr, "xdndsource: no display\n");
        return 1;
    }
    xdndAware = XInternAtom(display, "XdndAware", False);
    xdndSelection = XInternAtom(display, "XdndSelection", False);
    xdndEnter = XInternAtom(display, "XdndEnter", False);
    xdndPosition = XInternAtom(display, "XdndPosition", False);
    xdndStatus = XInternAtom(display, "XdndStatus", False);
    xdndDrop = XInternAtom(display, "XdndDrop", False);
    xdndFinished = XInternAtom(display, "XdndFinished", False);
    xdndLeave = XInternAtom(display, "XdndLeave", False);
    actionCopy = XInternAtom(display, "XdndActionCopy", False);
    uriList = XInternAtom(display, "text/uri-list", False);

    Window target = FindTarget(x, y);
    if (target == None) {
        printf("no XdndAware window at %d,%d\n", x, y);
        return 1;
    }
    printf("target 0x%lx\n", target);
    fflush(stdout);
    /* Never mapped: the window only serves as selection owner and as the address to which the
       target sends its answers. */
    Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    /* Ownership comes before the enter message, since the target may ask for the data as soon as
       it knows of the drag. */
    XSetSelectionOwner(display, xdndSelection, source, CurrentTime);
    /* The top byte of the second value holds the protocol version, giving 0x05000000. Its lowest
       bit is clear, which says that the types offered all fit in the three values that follow. */
    Send(target, xdndEnter, (long)source, 5L << 24, (long)uriList, 0, 0);
    /* The root position is packed with x in the high 16 bits and y in the low ones: 300,200
       becomes 0x012C00C8. The mask keeps y out of the half that holds x. */
    Send(target, xdndPosition, (long)source, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime,
         (long)actionCopy);

    int dropped = 0, statusSeen = 0;
    /* One limit of 20 seconds covers the whole exchange; answers do not extend it. */
    double deadline = Now() + 20;
    while (Now() < deadline) {
        /* Xlib may already have read events into its own queue, where select would not see them,
           so the queue is checked first. The wait of 0.1 seconds lets the deadline be tested even
           when nothing arrives. */
        if (!XPending(display)) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(display), &fds);
            struct timeval wait = {0, 100000};
            select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
            continue;
        }
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) {
            AnswerSelection(&e.xselectionrequest, uris);
        } else if (e.type == ClientMessage && e.xclient.message_type == xdndStatus) {
            long accept = e.xclient.data.l[1] & 1;
            char* action = e.xclient.data.l[4] ? XGetAtomName(display, (Atom)e.xclient.data.l[4]) : NULL;
            printf("status accept=%ld action=%s\n", accept, action ? action : "None");
            fflush(stdout);
            if (action) XFree(action);
            /* Only one position is sent, so the first status settles the outcome. Later ones are
               printed but cannot cause a second drop. */
            if (!statusSeen) {
                statusSeen = 1;
                if (accept) {
                    Send(target, xdndDrop, (long)source, 0, CurrentTime, 0, 0);
                    dropped = 1;
                } else {
                    /* A refusal is a completed run too: the target is told that the drag has left,
                       and the exit code is 0. */
                    Send(target, xdndLeave, (long)source, 0, 0, 0, 0);
                    printf("finished accept=0 action=None\n");
                    return 0;
                }
            }
        } else if (e.type == ClientMessage && e.xclient.message_type == xdndFinished && dropped) {
            long accept = e.xclient.data.l[1] & 1;
            char* action = e.xclient.data.l[2] ? XGetAtomName(display, (Atom)e.xclient.data.l[2]) : NULL;
            printf("finished accept=%ld action=%s\n", accept, action ? action : "None");
            if (action) XFree(action);
            return 0;
        }
    }
    printf("timeout (status %s, dropped %d)\n", statusSeen ? "seen" : "not seen", dropped);
    return 1;
}
