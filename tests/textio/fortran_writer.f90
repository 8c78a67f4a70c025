! Reference writer and reader for the text-record tests: formats fields and reads
! free-format lines with the Fortran runtime, case by case.
!   fortran_writer write <cases> <out>: lines "K wwww dddd iiiiiiiiiiii text", one output line each
!   fortran_writer read  <cases> <out>: header "K nn ll" then ll lines; prints status and value bits
program fortran_writer
  implicit none
  character(len=16) :: mode
  character(len=512) :: in_path, out_path
  call get_command_argument(1, mode)
  call get_command_argument(2, in_path)
  call get_command_argument(3, out_path)
  open(10, file=trim(in_path), status='old', action='read')
  open(11, file=trim(out_path), status='replace', action='write')
  if (mode == 'write') then
    call write_cases()
  else
    call read_cases()
  end if
  close(10)
  close(11)
contains
  subroutine write_cases()
    character(len=1) :: kind
    integer :: w, d, ival, ios
    character(len=200) :: text
    character(len=32) :: fmt
    real :: x
    do
      read(10, '(A1,1X,I4,1X,I4,1X,I12,1X,A)', iostat=ios) kind, w, d, ival, text
      if (ios /= 0) exit
      select case (kind)
      case ('I')
        write(fmt, '("(I",I0,")")') w
        write(11, fmt) ival
      case ('F', 'E')
        write(fmt, '("(",A1,I0,".",I0,")")') kind, w, d
        x = transfer(ival, x)
        write(11, fmt) x
      case ('A')
        write(fmt, '("(A",I0,")")') w
        write(11, fmt) text(1:ival)
      end select
    end do
  end subroutine

  subroutine read_cases()
    character(len=1) :: kind
    integer :: n, nl, i, ios
    character(len=200) :: recs(8)
    real :: r(20)
    integer :: k(20)
    do
      read(10, '(A1,1X,I2,1X,I2)', iostat=ios) kind, n, nl
      if (ios /= 0) exit
      read(10, '(A)') (recs(i), i = 1, nl)
      r = -777.0
      k = -777
      select case (kind)
      case ('R')
        read(recs(1:nl), *, iostat=ios) (r(i), i = 1, n)
      case ('I')
        read(recs(1:nl), *, iostat=ios) (k(i), i = 1, n)
      case ('M')
        read(recs(1:nl), *, iostat=ios) k(1), (r(i), i = 2, n)
      end select
      if (kind == 'M') r(1) = transfer(k(1), r(1))
      if (kind == 'I') then
        write(11, '(I2,20(1X,I0))') sign(1, ios) * min(abs(ios), 1), (k(i), i = 1, n)
      else
        write(11, '(I2,20(1X,I0))') sign(1, ios) * min(abs(ios), 1), (transfer(r(i), 0), i = 1, n)
      end if
    end do
  end subroutine
end program fortran_writer
