# A stand-in for the sender program on 127.0.0.1: prints its port, writes each received message
# (header and body, raw) to OUT, and answers as MODE says.
#   ack / nak   answer the message with an accept or refuse line
#   silent      never answer, keep the connection open
#   drop        close once the whole message is in
#   close       reset the connection as soon as the header line is in
#   hangup      close 0.3 s after sending STATE (the local link)
#   flood       send FLOOD after STATE, then stay silent (the local link)
#   flood-answer answer the message with FLOOD, then stay silent
# STATE (Python escapes allowed, "" for none) is written first on every connection.
# FLOOD is "COUNT*TEXT|COUNT*TEXT...": each TEXT (Python escapes allowed) COUNT times, sent in
# pieces of about 1 MiB so that a flood of any size is never held whole.
import socket, struct, sys, threading, time

mode, out, state = sys.argv[1], sys.argv[2], sys.argv[3]
flood = sys.argv[4] if len(sys.argv) > 4 else ''
greeting = state.encode('latin1').decode('unicode_escape').encode('latin1')


def send_flood(c):
    for part in flood.split('|') if flood else []:
        count, text = part.split('*', 1)
        unit = text.encode('latin1').decode('unicode_escape').encode('latin1')
        left = int(count)
        per = max(1, (1 << 20) // max(1, len(unit)))
        while left > 0:
            n = min(left, per)
            c.sendall(unit * n)
            left -= n

srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
# A small receive window, so a large message cannot vanish into buffers before we reset.
srv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
srv.bind(('127.0.0.1', 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)


def serve(c):
    f = c.makefile('rb')
    try:
        if greeting:
            c.sendall(greeting)
        if mode == 'hangup':
            time.sleep(0.3)
            return
        if mode == 'flood':
            send_flood(c)
            f.read()
            return
        header = f.readline()
        if not header:
            return
        if mode == 'close':
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            return
        length = int(header.rstrip(b'\n').rsplit(b':', 1)[1])
        body = f.read(length)
        with open(out, 'ab') as o:
            o.write(header + body)
        if mode == 'ack':
            c.sendall(b'GCODE_ACK\r\n')
        elif mode == 'nak':
            c.sendall(b'GCODE_NAK\n')
        elif mode == 'drop':
            return
        elif mode == 'flood-answer':
            send_flood(c)
        f.read()
    except OSError:
        pass
    finally:
        f.close()
        c.close()


while True:
    conn, _ = srv.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
