; A turbo loader for the tape tests: loaded by the firmware (RUN"), it starts the cassette
; motor again and reads a block of its own from the tape, timing the edges itself: a leader
; of long half-periods, one short one for sync, then bytes of eight bits, most significant
; first, each bit two half-periods (short for 0, long for 1). The bytes are a text ending in
; 0, printed when the block is in, followed by the sum of its bytes (mod 256) and "OK" or
; "BAD".
        org &4000
THRESH  equ 10          ; loop counts (14 us each): short ~7, long ~14
start:  di
        ld bc,&f610     ; PPI port C: the motor on, the sound chip idle
        out (c),c
        ld h,0          ; the level last seen (bit 7)
leader: ld d,64         ; 64 long half-periods in a row
lead1:  call edge
        cp THRESH
        jr c,leader
        dec d
        jr nz,lead1
syn:    call edge       ; the leader goes on until the short one
        cp THRESH
        jr nc,syn
        call edge       ; the sync bit's second half
        ld ix,buffer
        ld l,0          ; the sum
rbyte:  ld d,8
        ld e,0
rbit:   call edge
        cp THRESH       ; carry: short, a 0
        ccf
        rl e
        call edge       ; the bit's second half
        dec d
        jr nz,rbit
        ld (ix+0),e
        inc ix
        ld a,e
        or a
        jr z,done
        add a,l
        ld l,a
        jr rbyte
done:   ld a,(ix+0)     ; the sum on the tape after the text
        call edge8
        cp l
        push af
        ld bc,&f600     ; the motor off
        out (c),c
        ei
        ld hl,buffer
print:  ld a,(hl)
        or a
        jr z,check
        call &bb5a
        inc hl
        jr print
check:  pop af
        ld hl,ok
        jr z,say
        ld hl,bad
say:    ld a,(hl)
        or a
        jr z,stay
        call &bb5a
        inc hl
        jr say
stay:   jr stay

; Reads the next byte after the text (the sum) into A.
edge8:  ld d,8
        ld e,0
e8bit:  call edge
        cp THRESH
        ccf
        rl e
        call edge
        dec d
        jr nz,e8bit
        ld a,e
        ret

; Waits for the level on PPI port B bit 7 to change; A = the loops it took (255 at most).
edge:   ld b,&f5
        ld c,0
edge1:  inc c
        jr nz,edge2
        dec c
edge2:  in a,(c)        ; (B is the port's high byte: C only counts)
        xor h
        and &80
        jr z,edge1
        ld a,h
        xor &80
        ld h,a
        ld a,c
        ret

ok:     db " OK",0
bad:    db " BAD",0
buffer:
