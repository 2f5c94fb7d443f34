; The Plus benchmark's cartridge: the ASIC unlocked, 16 sprites of 16x16 pens (magnified 2x2)
; placed over the screen, then an endless loop; the benchmark measures its frames.
    org 0
    di
    ld sp,#c000
    ld bc,#bc00
    ld hl,unlock_bytes
    ld e,17
unlock_next:
    ld a,(hl)
    out (c),a
    inc hl
    dec e
    jr nz,unlock_next
    ld bc,#7fb8
    out (c),c
    ld hl,#4000
    ld de,#4001
    ld bc,#0fff
    ld (hl),#05
    ldir
    ld hl,#6422
    ld (hl),#f0
    inc hl
    ld (hl),#0f
    ld ix,#6000
    ld de,8
    ld b,16
    ld c,0
place:
    ld (ix+0),c
    ld (ix+1),0
    ld a,c
    ld (ix+2),a
    ld (ix+3),0
    ld (ix+4),#0a
    add ix,de
    ld a,c
    add a,12
    ld c,a
    djnz place
stay:
    jr stay
unlock_bytes:
    defb #ff,#00,#ff,#77,#b3,#51,#a8,#d4,#62,#39,#9c,#46,#2b,#15,#8a,#cd,#ee
